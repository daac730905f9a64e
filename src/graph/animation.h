// AnimationOperator: a keyframed curve. Its value is the curve evaluated at the time of
// its single input (its time source) or, without one, at time 0.
// Between keys an interpolator (linear, TCB spline, step) gives the value; outside the
// keys a mapper (hold, cycle, cycle with offset, oscillate) folds the time back.
//
// A curve is never a stream node: the loader creates one per animated component and reads
// its animation record; it is not in the operator registry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/value_operators.h"

namespace halvik {

struct AnimationKey {
  float time = 0, value = 0, tension = 0, continuity = 0, bias = 0;
  float inTangent = 0, outTangent = 0;  // computed by the interpolator's prepare
};

// Key times are non-decreasing in list order.
using AnimationKeys = std::vector<AnimationKey>;

class IInterpolator_ {
 public:
  virtual ~IInterpolator_() = default;
  // Computes whatever the interpolator needs from the whole key list (the spline's tangents).
  virtual void prepare(AnimationKeys& keys) = 0;
  // The value between adjacent keys a and b, a.time <= time < b.time.
  virtual float interpolate(const AnimationKey& a, const AnimationKey& b, float time) = 0;
};

// Step: holds the value of the key on the left.
class ConstInterpolator_ : public IInterpolator_ {
 public:
  void prepare(AnimationKeys&) override {}
  float interpolate(const AnimationKey& a, const AnimationKey& b, float time) override;
};

class LinearInterpolator_ : public IInterpolator_ {
 public:
  void prepare(AnimationKeys&) override {}
  float interpolate(const AnimationKey& a, const AnimationKey& b, float time) override;
};

// Kochanek-Bartels (tension, continuity, bias) spline: cubic Hermite segments on the
// normalised segment time, tangents in value units per segment.
class TCBInterpolator_ : public IInterpolator_ {
 public:
  void prepare(AnimationKeys& keys) override;
  float interpolate(const AnimationKey& a, const AnimationKey& b, float time) override;

  float twoKeyStartTangent(const AnimationKey& a, const AnimationKey& b);
  float twoKeyEndTangent(const AnimationKey& a, const AnimationKey& b);
  float firstKeyTangent(float nextIncoming, const AnimationKey& a, const AnimationKey& b);
  float lastKeyTangent(float previousOutgoing, const AnimationKey& a, const AnimationKey& b);
  float incomingTangent(const AnimationKey& previous, const AnimationKey& key,
                        const AnimationKey& next);
  float outgoingTangent(const AnimationKey& previous, const AnimationKey& key,
                        const AnimationKey& next);
};

class IOutsideCurveMapper_ {
 public:
  virtual ~IOutsideCurveMapper_() = default;
  // Maps a time outside the keys to a time inside them plus an offset added to the value.
  virtual void mapTime(float time, const AnimationKeys& keys, float& mappedTime,
                       float& valueOffset) = 0;
};

// Hold: the first value before the first key, the last value after the last key.
class ConstantCurveMapper_ : public IOutsideCurveMapper_ {
 public:
  void mapTime(float time, const AnimationKeys& keys, float& mappedTime,
               float& valueOffset) override;
};

class CycleCurveMapper_ : public IOutsideCurveMapper_ {
 public:
  void mapTime(float time, const AnimationKeys& keys, float& mappedTime,
               float& valueOffset) override;
};

// Cycles and shifts every repetition by the difference between the last and first value,
// so a rising curve keeps rising.
class CycleWithOffsetCurveMapper_ : public IOutsideCurveMapper_ {
 public:
  void mapTime(float time, const AnimationKeys& keys, float& mappedTime,
               float& valueOffset) override;
};

// Ping-pong: every other repetition runs backwards.
class OscillateCurveMapper_ : public IOutsideCurveMapper_ {
 public:
  void mapTime(float time, const AnimationKeys& keys, float& mappedTime,
               float& valueOffset) override;
};

enum class InterpolatorKind : int32_t { Linear = 0, Spline = 1, Step = 2 };
enum class CurveMapping : int32_t { Hold = 0, Cycle = 1, CycleWithOffset = 2, Oscillate = 3 };

// Kinds outside the known ones give a linear interpolator and a hold mapper.
std::unique_ptr<IInterpolator_> makeInterpolator(int32_t kind);
std::unique_ptr<IOutsideCurveMapper_> makeCurveMapper(int32_t kind);

class AnimationOperator : public FloatOperator {
 public:
  static constexpr int32_t kTypeId = 1;
  static constexpr const char* kClassName = "AnimationOperator";

  AnimationOperator();
  ~AnimationOperator() override;

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  // The Operator behaviour, then the tangents are stale.
  void invalidate() override;
  // Reads one animation record: interpolator kind, before and after mapping, key count,
  // then time, value, tension, continuity and bias per key (appended, tangents 0).
  // The same from a record already read.
  void apply(const AnimationRecord& record);
  void resolveLinks(ItemTable) override {}
  std::vector<Operator*> parameters() const override { return {}; }

  // Replace the interpolator / mappers by those of the given kinds (and record the kinds).
  void setInterpolatorKind(int32_t kind);
  void setBeforeMapping(int32_t kind);
  void setAfterMapping(int32_t kind);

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
