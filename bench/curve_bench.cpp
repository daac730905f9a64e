// Per-frame cost of animated values: every frame the timeline sets each time source, which
// invalidates its curves; the next pull prepares the tangents again and evaluates.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graph/animation.h"
#include "graph/timeline.h"

namespace halvik {
namespace {

std::unique_ptr<AnimationOperator> makeCurve(int32_t interpolator, int keyCount) {
  auto curve = std::make_unique<AnimationOperator>();
  curve->setInterpolatorKind(interpolator);
  curve->setBeforeMapping(1);
  curve->setAfterMapping(3);
  for (int i = 0; i < keyCount; ++i) {
    curve->keys.push_back(AnimationKey{float(i), float((i * 7) % 5), 0.1f, -0.2f, 0.3f});
  }
  return curve;
}

// One frame of one animated value: set the time, pull the curve.
void BM_CurveFrame(benchmark::State& state) {
  const int32_t interpolator = int32_t(state.range(0));
  const int keyCount = int(state.range(1));
  FloatOperator time(0.0f);
  auto curve = makeCurve(interpolator, keyCount);
  curve->connectInput(&time);
  float t = 0.0f;
  for (auto _ : state) {
    time.setValue(t);
    benchmark::DoNotOptimize(curve->value());
    t += 0.016f;
    if (t > 3.0f * float(keyCount)) t = -float(keyCount);
  }
}
BENCHMARK(BM_CurveFrame)->ArgsProduct({{0, 1, 2}, {2, 8, 32}});

// The project's scale: about 190 curves behind some 120 time sources, all set each frame.
void BM_TimelineSetTime(benchmark::State& state) {
  Timeline line;
  std::vector<std::unique_ptr<FloatOperator>> sources;
  std::vector<std::unique_ptr<AnimationOperator>> curves;
  std::vector<std::unique_ptr<FloatOperator>> values;
  for (int i = 0; i < 190; ++i) {
    if (i % 3 != 2) {
      sources.push_back(std::make_unique<FloatOperator>(0.0f));
      line.addTimeReceiver(sources.back().get());
    }
    curves.push_back(makeCurve(i % 3, 12));
    curves.back()->connectInput(sources.back().get());
    values.push_back(std::make_unique<FloatOperator>(0.0f));
    values.back()->connectInput(curves.back().get());
  }
  float t = 0.0f;
  for (auto _ : state) {
    line.setTime(t);
    for (auto& v : values) benchmark::DoNotOptimize(v->value());
    t += 0.016f;
  }
}
BENCHMARK(BM_TimelineSetTime);

}  // namespace
}  // namespace halvik
