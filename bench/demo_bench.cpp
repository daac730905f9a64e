// The demo itself (the embedded project), drawn headless on the software renderer: for each
// of its parts and each frame size, one pass over the part at 10 frames per second (a
// sample of its frames, enough for the median and the worst, in a third of the time of a
// 30 fps pass), timing every frame (drawFrame and glFinish); and the precompute (loading to
// the first frame) at medium quality.
//
//   build-release/bench/demo_bench --benchmark_counters_tabular=true
//
// Each part is one run of one iteration: a frame time here is the cost of that frame of the
// demo, not an average over repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "graph/project_annotations.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/headless_context.h"
#include "project/embedded_stream.h"

namespace halvik {
namespace {

constexpr int kFps = 10;

struct FrameSize {
  int width;
  int height;
  float aspect;  // the aspect choice a viewer of this size would make
};
constexpr FrameSize kSizes[] = {{640, 360, 16.0f / 9.0f}, {1024, 768, 4.0f / 3.0f}};

DisplaySettings settingsFor(const FrameSize& size) {
  DisplaySettings settings;  // medium quality, 2 samples, MSLinear on
  settings.screenWidth = size.width;
  settings.screenHeight = size.height;
  settings.aspectRatio = size.aspect;
  settings.fullscreen = false;
  return settings;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The demo loaded for one frame size on its own headless context, kept for all its parts.
struct LoadedDemo {
  HeadlessContext context;
  Project project;
  DynArray<Clip*> clips;
  FrameContext frame;
  int width = 0;
  ~LoadedDemo() { project.release(); }
};

LoadedDemo& demoAt(const FrameSize& size) {
  static std::unique_ptr<LoadedDemo> current;
  if (current != nullptr && current->width == size.width) return *current;
  current.reset();  // one demo at a time: one headless context
  current = std::make_unique<LoadedDemo>();
  current->width = size.width;
  if (!current->context.create(size.width, size.height)) {
    std::fprintf(stderr, "demo_bench: no headless GL context: %s\n",
                 current->context.error().c_str());
    std::exit(1);
  }
  current->frame = FrameContext{size.width, size.height};
  std::string error;
  if (!loadProject(embeddedProjectStream(), settingsFor(size), nullptr, current->project, error)) {
    std::fprintf(stderr, "demo_bench: the demo does not load: %s\n", error.c_str());
    std::exit(1);
  }
  prepareFrameState();
  current->clips = makeClipList(current->project.timeline());
  return *current;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

void partFrames(benchmark::State& state, FrameSize size, ProjectPart part) {
  LoadedDemo& demo = demoAt(size);
  std::vector<double> frameTimes;
  for (auto _ : state) {
    frameTimes.clear();
    const auto first = int64_t(std::ceil(double(part.start) * kFps));
    const auto end = int64_t(std::ceil(double(part.end) * kFps));
    for (int64_t n = first; n < end; ++n) {
      const auto start = Clock::now();
      drawFrame(demo.project.timeline(), demo.frame, timeFromPlayPosition(double(n) / kFps),
                demo.clips);
      glFinish();
      frameTimes.push_back(secondsSince(start));
      state.SetIterationTime(frameTimes.back());
    }
  }
  if (frameTimes.empty()) return;
  state.counters["frames"] = double(frameTimes.size());
  state.counters["median_ms"] = median(frameTimes) * 1000.0;
  state.counters["worst_ms"] = *std::max_element(frameTimes.begin(), frameTimes.end()) * 1000.0;
}

void precompute(benchmark::State& state) {
  const FrameSize size = kSizes[0];
  for (auto _ : state) {
    HeadlessContext context;
    if (!context.create(size.width, size.height)) {
      state.SkipWithError("no headless GL context");
      return;
    }
    Project project;
    std::string error;
    const auto start = Clock::now();
    if (!loadProject(embeddedProjectStream(), settingsFor(size), nullptr, project, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    glFinish();
    state.SetIterationTime(secondsSince(start));
    project.release();
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark("DemoPrecompute/medium", precompute)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  const std::optional<ProjectAnnotations> annotations =
      findProjectAnnotations(embeddedProjectStream());
  if (!annotations) return false;
  for (const FrameSize& size : kSizes) {
    for (const ProjectPart& part : annotations->parts) {
      const std::string name = "DemoPart/" + std::to_string(size.width) + "x" +
                               std::to_string(size.height) + "/" + part.name;
      benchmark::RegisterBenchmark(name.c_str(), partFrames, size, part)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace halvik
