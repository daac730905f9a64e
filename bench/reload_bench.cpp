// Reloading a watched project (--watch), as the player does after an edit: the demo's content
// after a one-line change at low quality (the time an author waits), and a small project with
// a post effect and render targets reloaded a hundred times, with the resident memory and the
// GL objects alive before and after (a leak shows as growth). Each reload is followed by one
// frame, which creates what the project creates when it first draws. And what a jump (a seek,
// a reload at a late position) adds before its frame: catching the demo's simulations up from
// 0 to the new position.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/frame_simulator.h"
#include "app/live_project.h"
#include "app/main_loop.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/headless_context.h"
#include "render/render_world.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

// Resident memory in KiB, from /proc.
double residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0.0;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own for the project's files, removed at the end.
class Scratch {
 public:
  Scratch()
      : dir_(fs::temp_directory_path() / ("halvik_reload_bench_" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The offscreen targets the playing project has made.
int32_t targetCount(LiveProject& live) {
  return live.project().world->part<RenderWorld>().targets.count();
}

// One reload and one frame at 1.5 s; the seconds the reload took (check, load).
void reloadAndDraw(LiveProject& live, const FrameContext& frame, benchmark::State& state) {
  if (!live.reload() || !live.error().empty()) {
    state.SkipWithError(live.error().c_str());
    return;
  }
  Timeline& line = live.project().timeline();
  DynArray<Clip*> clips = makeClipList(line);
  drawFrame(line, frame, 1.5f, clips);
  glFinish();
}

// A current headless context of the settings' size with the frame state set, or null (the
// benchmark skipped with the reason).
std::unique_ptr<HeadlessContext> demoContext(const DisplaySettings& settings,
                                             benchmark::State& state) {
  auto context = std::make_unique<HeadlessContext>();
  if (!context->create(settings.screenWidth, settings.screenHeight, 4)) {
    state.SkipWithError(context->error().c_str());
    return nullptr;
  }
  prepareFrameState();
  return context;
}

void BM_ReloadDemoProject(benchmark::State& state) {
  DisplaySettings settings;
  settings.quality = 0;
  const std::unique_ptr<HeadlessContext> context = demoContext(settings, state);
  if (context == nullptr) return;
  Scratch scratch;
  fs::copy(fs::path(HALVIK_SOURCE_PATH) / "content", scratch.dir(), fs::copy_options::recursive);
  const fs::path project = scratch.dir() / "project.yaml";
  const std::string text = readText(project);
  LiveProject live(project.string(), settings, nullptr);
  if (!live.start(nullptr)) state.SkipWithError(live.error().c_str());
  int64_t n = 0;
  // The one-line change: a comment that comes and goes.
  auto edit = [&] {
    std::ofstream(project, std::ios::binary) << text << (n++ % 2 == 0 ? "# edited\n" : "");
  };
  // The first reloads grow the process to what reloading needs (the allocator's and the
  // driver's pools, the memory of the project that loads beside the playing one): the first
  // is reported apart, and the timed ones follow three.
  double firstLoad = 0.0;
  for (int i = 0; i < 3; ++i) {
    edit();
    reloadAndDraw(live, frameContextOf(settings), state);
    if (i == 0) firstLoad = live.lastLoadSeconds();
  }
  double check = 0.0, load = 0.0;
  int64_t timed = 0;
  for (auto _ : state) {
    edit();
    reloadAndDraw(live, frameContextOf(settings), state);
    check += live.lastCheckSeconds();
    load += live.lastLoadSeconds();
    ++timed;
  }
  n = timed;
  state.counters["firstReload_loadAndPrecompute_ms"] = 1000.0 * firstLoad;
  state.counters["readAndCheck_ms"] = 1000.0 * check / double(std::max<int64_t>(n, 1));
  state.counters["loadAndPrecompute_ms"] = 1000.0 * load / double(std::max<int64_t>(n, 1));
}
BENCHMARK(BM_ReloadDemoProject)->Unit(benchmark::kMillisecond)->Iterations(10);

// A jump to the given second of the demo: its simulations run from 0 as a play at kPlayFps.
void BM_JumpCatchUpInDemo(benchmark::State& state) {
  DisplaySettings settings;
  settings.quality = 0;
  const std::unique_ptr<HeadlessContext> context = demoContext(settings, state);
  if (context == nullptr) return;
  LiveProject live((fs::path(HALVIK_SOURCE_PATH) / "content" / "project.yaml").string(), settings,
                   nullptr);
  if (!live.start(nullptr)) {
    state.SkipWithError(live.error().c_str());
    return;
  }
  const float t = float(state.range(0));
  FrameSimulator simulator(live.project().timeline());
  for (auto _ : state) {
    simulator.forgetProgress();
    simulator.catchUp(t, kPlayFps);
  }
}
BENCHMARK(BM_JumpCatchUpInDemo)->Unit(benchmark::kMillisecond)->Arg(30)->Arg(90)->Arg(190);

constexpr const char* kSmallProject = R"(main:
  - FloatOperator: {label: samples, value: 2}
  - FloatOperator: {label: aspect, value: 1.3333334}
  - FloatOperator: {label: msLinear, value: 1}
  - FloatOperator: {label: quality, value: 1}
  - RenderTarget: {label: offscreen, mode: 1, targetWidth: SIDE, targetHeight: SIDE, sampleCount: {link: samples}}
  - RenderTarget: {label: window}
  - Layer2D:
      label: picture
      inputs:
        - fxPS2Blur:
            inputs:
              - BitmapToRender:
                  inputs: [Text: {text: "reload", inputs: [Canvas: {size: [128, 128]}]}]
tracks:
  - [{operator: offscreen, start: 0, end: 10}]
  - [{operator: window, start: 0, end: 10}]
  - [{operator: picture, start: 0, end: 10}]
settings: [samples, aspect, msLinear, quality]
)";

void BM_ReloadSmallProjectAHundredTimes(benchmark::State& state) {
  auto context = std::make_unique<HeadlessContext>();
  if (!context->create(320, 240, 4)) {
    state.SkipWithError(context->error().c_str());
    return;
  }
  const FrameContext frame{320, 240};
  prepareFrameState();
  Scratch scratch;
  const fs::path project = scratch.dir() / "small.yaml";
  auto write = [&](int side) {
    std::string text = kSmallProject;
    for (size_t at; (at = text.find("SIDE")) != std::string::npos;) {
      text.replace(at, 4, std::to_string(side));
    }
    std::ofstream(project, std::ios::binary) << text;
  };
  write(64);
  LiveProject live(project.string(), DisplaySettings{}, nullptr);
  if (!live.start(nullptr)) state.SkipWithError(live.error().c_str());
  reloadAndDraw(live, frame, state);
  // The first reloads settle the allocator, the font cache and the driver's own pools.
  for (int i = 0; i < 5; ++i) reloadAndDraw(live, frame, state);
  const double rssBefore = residentKiB();
  const test::GlObjectCounts objectsBefore = test::countGlObjects();
  const int32_t targetsBefore = targetCount(live);
  int64_t n = 0;
  for (auto _ : state) {
    write(n % 2 == 0 ? 48 : 64);  // the offscreen target changes size too
    reloadAndDraw(live, frame, state);
    ++n;
  }
  state.counters["rss_before_KiB"] = rssBefore;
  state.counters["rss_growth_KiB"] = residentKiB() - rssBefore;
  state.counters["gl_objects_before"] = objectsBefore.total();
  state.counters["gl_objects_growth"] = test::countGlObjects().total() - objectsBefore.total();
  state.counters["pool_targets_growth"] = targetCount(live) - targetsBefore;
}
BENCHMARK(BM_ReloadSmallProjectAHundredTimes)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace halvik
