// AnimationOperator: a keyframed curve. Its value is the curve evaluated at the time of
// its single input (its time source) or, without one, at the timeline's current time.
// Between keys an interpolator (linear, TCB spline, step) gives the value; outside the
// keys a mapper (hold, cycle, cycle with offset, oscillate) folds the time back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/value_operators.h"

namespace halvik {

struct AnimationKey {
  float time = 0, value = 0, tension = 0, continuity = 0, bias = 0;
  float inTangent = 0, outTangent = 0;
};

using AnimationKeys = std::vector<AnimationKey>;

class IInterpolator_ {
 public:
  virtual ~IInterpolator_() = default;
  virtual void prepare(AnimationKeys& keys) = 0;
  virtual float interpolate(const AnimationKey& a, const AnimationKey& b, float time) = 0;
};

class IOutsideCurveMapper_ {
 public:
  virtual ~IOutsideCurveMapper_() = default;
  virtual void mapTime(float time, const AnimationKeys& keys, float& mappedTime,
                       float& valueOffset) = 0;
};

enum class InterpolatorKind : int32_t { Linear = 0, Spline = 1, Step = 2 };
enum class CurveMapping : int32_t { Hold = 0, Cycle = 1, CycleWithOffset = 2, Oscillate = 3 };

std::unique_ptr<IInterpolator_> makeInterpolator(int32_t kind);
std::unique_ptr<IOutsideCurveMapper_> makeCurveMapper(int32_t kind);

class AnimationOperator : public FloatOperator {
 public:
  static constexpr int32_t kTypeId = 1;

  AnimationOperator();
  ~AnimationOperator() override;

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void invalidate() override;
  // Reads one animation record: interpolator kind, before and after mapping, key count,
  // then time, value, tension, continuity and bias per key.
  void load(StreamReader& reader) override;
  void resolveLinks(ItemTable) override {}
  std::vector<Operator*> parameters() const override { return {}; }

  int32_t interpolatorKind = 0;
  int32_t beforeMapping = 0;
  int32_t afterMapping = 0;
  AnimationKeys keys;
  bool tangentsReady = false;

  IInterpolator_& interpolator() { return *interpolator_; }

 private:
  std::unique_ptr<IInterpolator_> interpolator_;
  std::unique_ptr<IOutsideCurveMapper_> beforeMapper_;
  std::unique_ptr<IOutsideCurveMapper_> afterMapper_;
};

}  // namespace halvik
