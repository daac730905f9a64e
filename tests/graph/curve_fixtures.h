// Small builders shared by the graph tests: curves with their own time source, and the
// byte form of animation records and value records.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "graph/animation.h"
#include "graph/stream_reader.h"

namespace halvik::test {

struct Key {
  float time, value, tension = 0, continuity = 0, bias = 0;
};

inline void writeAnimationRecord(StreamWriter& w, int32_t interpolator, int32_t before,
                                 int32_t after, std::initializer_list<Key> keys) {
  w.writeI32(interpolator);
  w.writeI32(before);
  w.writeI32(after);
  w.writeI32(int32_t(keys.size()));
  for (const Key& k : keys) {
    w.writeF32(k.time);
    w.writeF32(k.value);
    w.writeF32(k.tension);
    w.writeF32(k.continuity);
    w.writeF32(k.bias);
  }
}

// A curve driven by a time source of its own, as the loader wires it.
struct TimedCurve {
  FloatOperator time{0.0f};
  AnimationOperator curve;

  TimedCurve(int32_t interpolator, int32_t before, int32_t after, std::initializer_list<Key> keys) {
    curve.setInterpolatorKind(interpolator);
    curve.setBeforeMapping(before);
    curve.setAfterMapping(after);
    for (const Key& k : keys) {
      curve.keys.push_back(AnimationKey{k.time, k.value, k.tension, k.continuity, k.bias});
    }
    curve.connectInput(&time);
  }

  float at(float t) {
    time.setValue(t);
    return curve.value();
  }
};

}  // namespace halvik::test
