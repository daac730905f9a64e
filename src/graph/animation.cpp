// Keyframed curves: the interpolators, the outside-range mappers and the curve operator.
//
// Arithmetic runs in double precision from the float32 key fields and is rounded to
// float32 only where a result is kept: the normalised segment time and its powers, the
// spacing ratio of the spline tangents, every tangent, mapped time, offset and value.
// Curve values in the project depend on exactly these rounding points.
#include "graph/animation.h"

#include <cmath>

#include "core/numeric.h"
#include "graph/stream_reader.h"

namespace halvik {

// ---- Interpolators ----

float ConstInterpolator_::interpolate(const AnimationKey& a, const AnimationKey&, float) {
  return a.value;
}

float LinearInterpolator_::interpolate(const AnimationKey& a, const AnimationKey& b, float t) {
  return toF32(double(a.value) + (double(b.value) - double(a.value)) * (double(t) - a.time) /
                                     (double(b.time) - double(a.time)));
}

float TCBInterpolator_::interpolate(const AnimationKey& a, const AnimationKey& b, float t) {
  const float s = toF32((double(t) - a.time) / (double(b.time) - double(a.time)));
  const float s2 = toF32(double(s) * s);
  const float s3 = toF32(double(s2) * s);
  const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
  const double h10 = double(s3) - 2.0 * s2 + s;
  const double h01 = 3.0 * s2 - 2.0 * s3;
  const double h11 = double(s3) - s2;
  return toF32(h00 * a.value + h10 * a.outTangent + h01 * b.value + h11 * b.inTangent);
}

void TCBInterpolator_::prepare(AnimationKeys& keys) {
  const size_t n = keys.size();
  if (n < 2) return;
  if (n == 2) {
    keys[0].outTangent = twoKeyStartTangent(keys[0], keys[1]);
    keys[1].inTangent = twoKeyEndTangent(keys[0], keys[1]);
    return;
  }
  const float x = incomingTangent(keys[0], keys[1], keys[2]);
  keys[0].outTangent = firstKeyTangent(x, keys[0], keys[1]);
  for (size_t i = 1; i + 1 < n; ++i) {
    keys[i].inTangent = incomingTangent(keys[i - 1], keys[i], keys[i + 1]);
    keys[i].outTangent = outgoingTangent(keys[i - 1], keys[i], keys[i + 1]);
  }
  keys[n - 1].inTangent = lastKeyTangent(keys[n - 2].outTangent, keys[n - 2], keys[n - 1]);
}

float TCBInterpolator_::twoKeyStartTangent(const AnimationKey& a, const AnimationKey& b) {
  return toF32((double(b.value) - a.value) * (1.0 - a.tension));
}

float TCBInterpolator_::twoKeyEndTangent(const AnimationKey& a, const AnimationKey& b) {
  return toF32((double(b.value) - a.value) * (1.0 - b.tension));
}

float TCBInterpolator_::firstKeyTangent(float nextIncoming, const AnimationKey& a,
                                        const AnimationKey& b) {
  const double delta = double(b.value) - a.value;
  return toF32((1.5 * delta - 0.5 * nextIncoming) * (1.0 - a.tension));
}

float TCBInterpolator_::lastKeyTangent(float previousOutgoing, const AnimationKey& a,
                                       const AnimationKey& b) {
  const double delta = double(b.value) - a.value;
  return toF32((1.5 * delta - 0.5 * previousOutgoing) * (1.0 - b.tension));
}

namespace {
// The TCB tangent at the middle key. The incoming and outgoing tangents differ in the sign
// of the continuity on each side and in which gap's share of both gaps scales the result
// (0.5 for even spacing, supplying the one-half of the usual formulas); that share is
// rounded to float32 before use.
float tcbTangent(const AnimationKey& a, const AnimationKey& key, const AnimationKey& c,
                 bool incoming) {
  const double tension = key.tension;
  const double continuity = key.continuity;
  const double bias = key.bias;
  const double dPrev = double(key.value) - a.value;
  const double dNext = double(c.value) - key.value;
  const double gapPrev = double(key.time) - a.time;
  const double gapNext = double(c.time) - key.time;
  const double cPrev = incoming ? 1.0 - continuity : 1.0 + continuity;
  const double cNext = incoming ? 1.0 + continuity : 1.0 - continuity;
  const float ratio =
      incoming ? toF32(gapPrev / (gapNext + gapPrev)) : toF32(gapNext / (gapPrev + gapNext));
  const double weighted = dPrev * (1.0 + bias) * cPrev + dNext * (1.0 - bias) * cNext;
  const double spacing = 0.5 + (double(ratio) - 0.5) * (1.0 - std::fabs(continuity));
  return toF32((1.0 - tension) * weighted * spacing);
}
}  // namespace

float TCBInterpolator_::incomingTangent(const AnimationKey& previous, const AnimationKey& key,
                                        const AnimationKey& next) {
  return tcbTangent(previous, key, next, true);
}

float TCBInterpolator_::outgoingTangent(const AnimationKey& previous, const AnimationKey& key,
                                        const AnimationKey& next) {
  return tcbTangent(previous, key, next, false);
}

// ---- Outside-range mappers ----

namespace {
// First time, last time and period of a key list that can be folded. Fewer than two keys,
// or keys spanning no time (or a NaN time), cannot: the mappers then leave the time as is
// (a zero period would turn every folded time into NaN).
bool foldable(const AnimationKeys& keys, double& first, double& last, double& period) {
  if (keys.size() < 2) return false;
  first = keys.front().time;
  last = keys.back().time;
  period = last - first;
  return period > 0.0;
}

bool isOdd(int32_t n) {
  return (n & 1) != 0;
}
}  // namespace

void ConstantCurveMapper_::mapTime(float t, const AnimationKeys&, float& mapped, float& offset) {
  mapped = t;
  offset = 0.0f;
}

void CycleCurveMapper_::mapTime(float t, const AnimationKeys& keys, float& mapped, float& offset) {
  mapped = t;
  offset = 0.0f;
  double f, l, p;
  if (!foldable(keys, f, l, p)) return;
  if (f > t) {
    mapped = toF32(l - std::fmod(f - t, p));
  } else if (t > l) {
    mapped = toF32(f + std::fmod(t - l, p));
  }
}

void CycleWithOffsetCurveMapper_::mapTime(float t, const AnimationKeys& keys, float& mapped,
                                          float& offset) {
  mapped = t;
  offset = 0.0f;
  double f, l, p;
  if (!foldable(keys, f, l, p)) return;
  const double dv = double(keys.back().value) - keys.front().value;
  if (f > t) {
    const double d = f - t;
    mapped = toF32(l - std::fmod(d, p));
    offset = toF32((-1.0 - truncToInt32(d / p)) * dv);
  } else if (t > l) {
    const double d = t - l;
    mapped = toF32(f + std::fmod(d, p));
    offset = toF32((double(truncToInt32(d / p)) + 1.0) * dv);
  }
}

void OscillateCurveMapper_::mapTime(float t, const AnimationKeys& keys, float& mapped,
                                    float& offset) {
  mapped = t;
  offset = 0.0f;
  double f, l, p;
  if (!foldable(keys, f, l, p)) return;
  if (f > t) {
    const double d = f - t;
    const double rest = std::fmod(d, p);
    mapped = toF32(isOdd(truncToInt32(d / p)) ? l - rest : f + rest);
  } else if (t > l) {
    const double d = t - l;
    const double rest = std::fmod(d, p);
    mapped = toF32(isOdd(truncToInt32(d / p)) ? f + rest : l - rest);
  }
}

std::unique_ptr<IInterpolator_> makeInterpolator(int32_t kind) {
  switch (InterpolatorKind(kind)) {
    case InterpolatorKind::Spline:
      return std::make_unique<TCBInterpolator_>();
    case InterpolatorKind::Step:
      return std::make_unique<ConstInterpolator_>();
    case InterpolatorKind::Linear:
      break;
  }
  return std::make_unique<LinearInterpolator_>();
}

std::unique_ptr<IOutsideCurveMapper_> makeCurveMapper(int32_t kind) {
  switch (CurveMapping(kind)) {
    case CurveMapping::Cycle:
      return std::make_unique<CycleCurveMapper_>();
    case CurveMapping::CycleWithOffset:
      return std::make_unique<CycleWithOffsetCurveMapper_>();
    case CurveMapping::Oscillate:
      return std::make_unique<OscillateCurveMapper_>();
    case CurveMapping::Hold:
      break;
  }
  return std::make_unique<ConstantCurveMapper_>();
}

// ---- AnimationOperator ----

AnimationOperator::AnimationOperator()
    : interpolator_(makeInterpolator(0)),
      beforeMapper_(makeCurveMapper(0)),
      afterMapper_(makeCurveMapper(0)) {}

AnimationOperator::~AnimationOperator() = default;

void AnimationOperator::setInterpolatorKind(int32_t kind) {
  interpolatorKind = kind;
  interpolator_ = makeInterpolator(kind);
  tangentsReady = false;
}

void AnimationOperator::setBeforeMapping(int32_t kind) {
  beforeMapping = kind;
  beforeMapper_ = makeCurveMapper(kind);
}

void AnimationOperator::setAfterMapping(int32_t kind) {
  afterMapping = kind;
  afterMapper_ = makeCurveMapper(kind);
}

void AnimationOperator::apply(const AnimationRecord& record) {
  setInterpolatorKind(int32_t(record.interpolator));
  setBeforeMapping(int32_t(record.before));
  setAfterMapping(int32_t(record.after));
  keys.reserve(keys.size() + record.keys.size());
  for (const auto& bits : record.keys) {
    AnimationKey key;
    key.time = floatFromBits(bits[0]);
    key.value = floatFromBits(bits[1]);
    key.tension = floatFromBits(bits[2]);
    key.continuity = floatFromBits(bits[3]);
    key.bias = floatFromBits(bits[4]);
    keys.push_back(key);
  }
}

void AnimationOperator::invalidate() {
  FloatOperator::invalidate();
  tangentsReady = false;
}

void AnimationOperator::compute() {
  if (!isDirty()) return;
  // A curve is read at the time of its time source; a curve without one stands at 0.
  float t = 0.0f;
  if (inputs.count() == 1) {
    if (FloatOperator* source = inputs[0]->asFloatOperator()) t = source->value();
  }
  if (!tangentsReady) {
    interpolator_->prepare(keys);
    tangentsReady = true;
  }
  if (keys.empty()) {
    storedValue = 0.0f;
    markClean();
    return;
  }

  const AnimationKey& first = keys.front();
  const AnimationKey& last = keys.back();
  float mapped = t;
  float offset = 0.0f;
  if (first.time >= t) {
    beforeMapper_->mapTime(t, keys, mapped, offset);
  } else if (t >= last.time) {
    afterMapper_->mapTime(t, keys, mapped, offset);
  }

  float result;
  if (first.time >= mapped) {
    result = first.value;
  } else if (mapped >= last.time) {
    result = last.value;
  } else {
    // Linear search (curves have a few dozen keys at most). Only a NaN time finds no
    // segment; it then holds the first value.
    result = first.value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      if (keys[i].time <= mapped && mapped < keys[i + 1].time) {
        result = interpolator_->interpolate(keys[i], keys[i + 1], mapped);
        break;
      }
    }
  }
  storedValue = toF32(double(result) + offset);
  markClean();
}

}  // namespace halvik
