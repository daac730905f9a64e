#include "graph/animation.h"

#include "graph/stream_reader.h"
#include "graph/timeline.h"

namespace halvik {

// Placeholder interpolation until the curve family lands in full.
namespace {
class LinearInterpolator_ : public IInterpolator_ {
 public:
  void prepare(AnimationKeys&) override {}
  float interpolate(const AnimationKey& a, const AnimationKey& b, float t) override {
    return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
  }
};
class ConstantCurveMapper_ : public IOutsideCurveMapper_ {
 public:
  void mapTime(float t, const AnimationKeys&, float& mapped, float& offset) override {
    mapped = t;
    offset = 0;
  }
};
}  // namespace

std::unique_ptr<IInterpolator_> makeInterpolator(int32_t) {
  return std::make_unique<LinearInterpolator_>();
}
std::unique_ptr<IOutsideCurveMapper_> makeCurveMapper(int32_t) {
  return std::make_unique<ConstantCurveMapper_>();
}

AnimationOperator::AnimationOperator()
    : interpolator_(makeInterpolator(0)),
      beforeMapper_(makeCurveMapper(0)),
      afterMapper_(makeCurveMapper(0)) {}

AnimationOperator::~AnimationOperator() = default;

void AnimationOperator::load(StreamReader& reader) {
  interpolatorKind = reader.readI32("an interpolator kind");
  beforeMapping = reader.readI32("a before mapping");
  afterMapping = reader.readI32("an after mapping");
  interpolator_ = makeInterpolator(interpolatorKind);
  beforeMapper_ = makeCurveMapper(beforeMapping);
  afterMapper_ = makeCurveMapper(afterMapping);
  const int32_t count = reader.readCount(20, "a key count");
  keys.clear();
  keys.reserve(size_t(count));
  for (int32_t i = 0; i < count && reader.ok(); ++i) {
    AnimationKey key;
    key.time = reader.readF32("a key time");
    key.value = reader.readF32("a key value");
    key.tension = reader.readF32("a key tension");
    key.continuity = reader.readF32("a key continuity");
    key.bias = reader.readF32("a key bias");
    keys.push_back(key);
  }
}

void AnimationOperator::invalidate() {
  FloatOperator::invalidate();
  tangentsReady = false;
}

void AnimationOperator::compute() {
  if (!isDirty()) return;
  const float t = inputs.count() == 1 && inputs[0]->asFloatOperator()
                      ? inputs[0]->asFloatOperator()->value()
                      : timeline().currentTime;
  if (keys.empty()) {
    storedValue = 0;
  } else if (t <= keys.front().time) {
    storedValue = keys.front().value;
  } else if (t >= keys.back().time) {
    storedValue = keys.back().value;
  } else {
    size_t i = 0;
    while (i + 2 < keys.size() && !(keys[i + 1].time > t)) ++i;
    storedValue = interpolator_->interpolate(keys[i], keys[i + 1], t);
  }
  markClean();
}

}  // namespace halvik
