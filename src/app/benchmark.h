// Benchmark mode: draws every frame of the demo as fast as it can, without music, frame n at
// frameTime(n, fps) exactly as the export draws it, waiting for each frame to finish (glFinish) so
// its time is the real cost; then prints, per part of the timeline and for the whole demo,
// the number of frames and the median, 95th percentile and worst frame time, and the
// precompute time (the loading phase up to the first frame). Headless on an EGL pbuffer by
// default, or in a window (without vertical sync). This is how a viewer compares machines
// and how an author finds the expensive parts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/run_plan.h"
#include "core/display_settings.h"
#include "graph/project_annotations.h"

namespace halvik {

// The benchmark's own options; the range, the frame rate and the display settings are the
// run's (RunOptions, decided in the RunPlan).
struct BenchmarkOptions : RunOptions {
  bool windowed = false;  // in a window instead of headless
  std::string jsonPath;   // also write the results as JSON (empty: no)
  std::string projectName = "the built-in demo";
};

// Frame-time figures of a set of frames, in milliseconds.
struct FrameTimeSummary {
  int64_t frames = 0;
  double median = 0.0;  // the middle frame time (the mean of the two middle ones)
  double p95 = 0.0;     // nearest rank: 95 % of the frames took at most this long
  double worst = 0.0;
};
FrameTimeSummary summariseFrameTimes(std::vector<double> milliseconds);

struct PartResult {
  ProjectPart part;
  FrameTimeSummary times;  // the frames whose time lies in the part
};

struct BenchmarkReport {
  std::string project;
  std::string renderer;  // GL_RENDERER
  int width = 0, height = 0, fps = 0, quality = 0;
  bool windowed = false;
  bool partsDeclared = false;  // false: the parts are the first track's clips
  double precomputeSeconds = 0.0;
  double from = 0.0, to = 0.0;
  FrameTimeSummary whole;
  std::vector<PartResult> parts;
};

// Splits the frame times of frames first, first + 1, ... (frame n at n / fps) among the parts
// (a frame counts in every part whose span holds its time) and sums up the whole.
void summariseParts(BenchmarkReport& report, const std::vector<ProjectPart>& parts, int64_t first,
                    const std::vector<double>& milliseconds);

// The readable table (stdout) and the JSON document of a report.
std::string benchmarkTable(const BenchmarkReport& report);
std::string benchmarkJson(const BenchmarkReport& report);

// Runs the benchmark of the plan (made for RunPurpose::Benchmark) on the stream (textLabels: a text
// project's labels, for the part names of unlabelled streams); returns the process exit code.
int runBenchmark(const BenchmarkOptions& options, const RunPlan& plan,
                 std::span<const uint8_t> stream,
                 const std::map<std::string, int32_t>& textLabels = {},
                 std::unique_ptr<StreamDocument> checked = nullptr);

}  // namespace halvik
