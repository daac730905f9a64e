// Benchmark mode (see benchmark.h).
#include "app/benchmark.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/display_options.h"
#include "app/exporter.h"
#include "app/frame_drawing.h"
#include "app/frame_simulator.h"
#include "app/headless_session.h"
#include "app/loading_screen.h"
#include "app/project_loading.h"
#include "app/project_outline.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "platform/output_file.h"
#include "platform/progress_report.h"
#include "platform/sdl_window.h"
#include "project/project_file.h"
#include "render/diagnostics.h"

namespace halvik {

namespace {

using Clock = std::chrono::steady_clock;

// Returns 1 so that a caller can print the message and leave with the failing exit code in one
// statement, as runBenchmark does at each check.
int fail(const std::string& message) {
  std::fprintf(stderr, "halvik: benchmark: %s\n", message.c_str());
  return 1;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The four keys shared by the whole run and each part; benchmarkJson adds the start, end and name
// to the object this returns.
nlohmann::json summaryJson(const FrameTimeSummary& s) {
  return {{"frames", s.frames}, {"medianMs", s.median}, {"p95Ms", s.p95}, {"worstMs", s.worst}};
}

}  // namespace

// ---- Figures ----

FrameTimeSummary summariseFrameTimes(std::vector<double> milliseconds) {
  // The samples come by value, so the sort below leaves the caller's list in frame order, which
  // summariseParts needs for matching samples to parts. With no samples the summary keeps its
  // defaults, with a frame count of 0.
  FrameTimeSummary s;
  s.frames = int64_t(milliseconds.size());
  if (milliseconds.empty()) return s;
  std::sort(milliseconds.begin(), milliseconds.end());
  const size_t n = milliseconds.size();
  // An odd count has one middle sample; an even count takes the mean of the two middle ones, so 4
  // samples average indices 1 and 2.
  s.median = n % 2 == 1 ? milliseconds[n / 2] : (milliseconds[n / 2 - 1] + milliseconds[n / 2]) / 2;
  // Nearest rank, without interpolation: for 30 samples 0.95 * 30 = 28.5 rounds up to rank 29,
  // which is index 28. The result is thus a time that was really measured.
  const auto rank = size_t(std::ceil(0.95 * double(n)));
  s.p95 = milliseconds[std::clamp<size_t>(rank, 1, n) - 1];
  s.worst = milliseconds.back();
  return s;
}

// Entry i of the times belongs to frame first + i. report.fps must be set before the call, because
// it turns frame numbers into the times compared with the parts.
void summariseParts(BenchmarkReport& report, const std::vector<ProjectPart>& parts, int64_t first,
                    const std::vector<double>& milliseconds) {
  report.whole = summariseFrameTimes(milliseconds);
  report.parts.clear();
  for (const ProjectPart& part : parts) {
    std::vector<double> inPart;
    for (size_t i = 0; i < milliseconds.size(); ++i) {
      const double t = frameTime(first + int64_t(i), report.fps);
      // The end is exclusive, so a frame exactly where one part ends and the next starts counts
      // only for the later one. Overlapping parts both get the frame, and a frame in a gap counts
      // only in the whole.
      if (t >= part.start && t < part.end) inPart.push_back(milliseconds[i]);
    }
    // A part that no measured frame falls in is still listed, with 0 frames.
    report.parts.push_back({part, summariseFrameTimes(std::move(inPart))});
  }
}

// ---- Output ----

std::string benchmarkTable(const BenchmarkReport& r) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "halvik benchmark: %dx%d, quality %s, %d fps, %s, %s\n", r.width,
                r.height, qualityWord(r.quality), r.fps, r.windowed ? "windowed" : "headless",
                r.renderer.c_str());
  out += "project: " + r.project + "\n";
  out += line;
  std::snprintf(line, sizeof line, "precompute: %.3f s\n", r.precomputeSeconds);
  out += line;
  if (!r.partsDeclared) out += "parts: the clips of the first track (the project names none)\n";
  out += "\n";

  const std::string wholeName = "whole demo";
  // Starts from the closing row's name, so the first column fits that row as well as the longest
  // part name.
  size_t nameWidth = wholeName.size();
  for (const PartResult& p : r.parts) nameWidth = std::max(nameWidth, p.part.name.size());
  auto row = [&](const std::string& name, double from, double to, const FrameTimeSummary& s) {
    std::snprintf(line, sizeof line, "%-*s %9.3f %9.3f %8lld %10.2f %9.2f %9.2f\n", int(nameWidth),
                  name.c_str(), from, to, static_cast<long long>(s.frames), s.median, s.p95,
                  s.worst);
    out += line;
  };
  // The column widths must stay equal to those in the row format above, or the headings drift from
  // their figures.
  std::snprintf(line, sizeof line, "%-*s %9s %9s %8s %10s %9s %9s\n", int(nameWidth), "part",
                "from s", "to s", "frames", "median ms", "95% ms", "worst ms");
  out += line;
  for (const PartResult& p : r.parts) {
    row(p.part.name, p.part.start, p.part.end, p.times);
  }
  row(wholeName, r.from, r.to, r.whole);
  return out;
}

std::string benchmarkJson(const BenchmarkReport& r) {
  nlohmann::json parts = nlohmann::json::array();
  for (const PartResult& p : r.parts) {
    nlohmann::json part = summaryJson(p.times);
    part["name"] = p.part.name;
    part["start"] = p.part.start;
    part["end"] = p.part.end;
    parts.push_back(std::move(part));
  }
  nlohmann::json whole = summaryJson(r.whole);
  whole["start"] = r.from;
  whole["end"] = r.to;
  // The library turns a list of pairs that each begin with a string into an object. The parts and
  // the whole are moved in, so neither may be read after this.
  const nlohmann::json document = {
      {"project", r.project},
      {"renderer", r.renderer},
      {"width", r.width},
      {"height", r.height},
      {"fps", r.fps},
      {"quality", qualityWord(r.quality)},
      {"mode", r.windowed ? "windowed" : "headless"},
      {"precomputeSeconds", r.precomputeSeconds},
      {"partsDeclared", r.partsDeclared},
      {"parts", std::move(parts)},
      {"whole", std::move(whole)},
  };
  return document.dump(2) + "\n";
}

// ---- Run ----

int runBenchmark(const BenchmarkOptions& options, const RunPlan& plan,
                 std::span<const uint8_t> stream, const std::map<std::string, int32_t>& textLabels,
                 std::unique_ptr<StreamDocument> checked) {
  if (options.fps <= 0) return fail("the frame rate must be positive");
  const int width = options.settings.screenWidth;
  const int height = options.settings.screenHeight;

  // The surface: a window without vertical sync (the swap must not wait for the display),
  // or the headless session's pbuffer. Precompute is the whole loading phase up to the first
  // frame.
  Clock::time_point loadStart;
  // The owners of both modes live at function scope, so the two pointers below stay valid to the
  // end. The window is declared before its project and so is destroyed after it.
  HeadlessSession headless;
  std::unique_ptr<SdlWindow> window;
  Project windowProject;
  RenderSurface* surface = nullptr;
  Project* project = nullptr;
  const FrameContext frame = frameContextOf(options.settings);
  if (options.windowed) {
    window = std::make_unique<SdlWindow>();
    if (!window->create(options.settings)) return fail(window->error());
    if (const char* missing = gl::loadEntryPoints(&SdlWindow::procAddress)) {
      return fail(std::string("the OpenGL driver lacks ") + missing);
    }
    window->setVerticalSync(false);
    if (options.verbose) reportGlInfo(stderr);
    // Started after the window and the entry points are ready, so their setup is not counted; the
    // headless branch counts everything its open call does.
    loadStart = Clock::now();
    std::string error;
    LoadingScreen screen(*window, frame);
    if (!loadProject(stream, std::move(checked), options.settings, &screen, windowProject, error,
                     options.verbose)) {
      return fail(error);
    }
    prepareFrameState();
    surface = window.get();
    project = &windowProject;
  } else {
    loadStart = Clock::now();
    std::string error;
    if (!headless.open(options.settings, stream, std::move(checked), options.verbose,
                       options.showProgress, error)) {
      return fail(error);
    }
    surface = &headless.surface();
    project = &headless.project();
  }
  Timeline& line = project->timeline();
  DynArray<Clip*> clips = makeClipList(line);
  // Waits for GL work queued while loading, so that it counts as precompute and does not spill
  // into the first frame's time.
  glFinish();
  BenchmarkReport report;
  report.precomputeSeconds = millisecondsSince(loadStart) / 1000.0;

  // The demo's length and the range as the player and an export have them.
  switch (plan.problem) {
    case PlanProblem::None:
    case PlanProblem::EmptyChunk:
      break;
    case PlanProblem::MusicError:
      return fail(plan.soundtrack.error);
    case PlanProblem::NoLength:
      return fail("the demo has no length (no readable music and no clips); give --to");
    case PlanProblem::TooLong:
      return fail("the range reaches past 24 hours, the longest render; give --to within it");
    case PlanProblem::NoFrames:
      return fail("no frame lies in the range");
  }
  report.from = plan.from;
  report.to = plan.to;
  const FrameRange range = plan.whole;

  // A range that starts late draws what a play from 0 draws there, as an export does.
  FrameSimulator(line).simulateFrames(0, range.first, options.fps);

  std::vector<double> milliseconds;
  // Reserves one entry per frame, so the list does not reallocate during the run.
  milliseconds.reserve(size_t(range.end - range.first));
  {
    ProgressReport progress(options.showProgress ? stderr : nullptr,
                            {"benchmark", double(range.end - range.first), "frames"});
    for (int64_t n = range.first; n < range.end; ++n) {
      const Clock::time_point start = Clock::now();
      drawFrame(line, frame, frameTime(n, options.fps), clips);
      surface->swapBuffers();
      // Without this wait the sample could end while the GPU still had the frame's commands to
      // run, and their cost would fall on a later frame.
      glFinish();
      milliseconds.push_back(millisecondsSince(start));
      // Window messages and the progress line are handled after the sample is stored, which keeps
      // them out of the frame times.
      surface->pumpMessages();
      progress.update(double(n + 1 - range.first));
    }
  }

  const ProjectOutline outline = outlineProject(*project, stream, textLabels);
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  report.project = options.projectName;
  // glGetString may return null, from which a std::string must not be built.
  report.renderer = renderer != nullptr ? renderer : "unknown renderer";
  report.width = width;
  report.height = height;
  report.fps = options.fps;
  report.quality = options.settings.quality;
  report.windowed = options.windowed;
  report.partsDeclared = outline.partsDeclared;
  summariseParts(report, outline.parts, range.first, milliseconds);

  // Printed and flushed before the JSON is written, so the table is still shown when that write
  // fails and the run returns 1.
  std::fputs(benchmarkTable(report).c_str(), stdout);
  std::fflush(stdout);
  if (!options.jsonPath.empty()) {
    const std::string json = benchmarkJson(report);
    std::string error;
    if (!writeOutputFile(options.jsonPath,
                         {reinterpret_cast<const uint8_t*>(json.data()), json.size()}, error)) {
      return fail(error);
    }
  }
  return 0;
}

}  // namespace halvik
