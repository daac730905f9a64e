// The run plan: what one run of the player (a play, a watched project, a video, PNG frames, a
// screenshot, a benchmark) or of the farm plays and renders, decided once. From the options
// every run mode shares (RunOptions) and what the project says of itself (ProjectFacts), one
// function, makeRunPlan, decides the soundtrack (and whether one is needed at all), what
// decoding it through finds, the project's own length, the demo's length and the range of
// frames to render. The run modes take the plan; none of them decides any of this again.
//
// The rules, in the order they apply:
// - The soundtrack: --music when given, else a text project's own music (a score rendered
//   into the cache), else none for a text project without music, else xv-halvik.ogg as the
//   player finds it (findSoundtrack). A run that needs no music looks for none: a chunk with
//   its range given (silent, and its length is given), a screenshot, and PNG frames or a
//   benchmark of a text project (it has a length of its own).
// - The demo's length: a text project's own (`length:`, else the end of its last clip), else
//   until its music (when it can be read) and its timeline have both ended.
// - The range: --from (default 0) to --to (default the demo's length) at --fps, then the K-th
//   of N chunks of it (--chunk K/N).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/project_music.h"
#include "app/run_report.h"
#include "core/display_settings.h"
#include "platform/music.h"
#include "project/track_selection.h"

namespace halvik {

struct ProjectFile;
struct StreamDocument;

// The options every run mode shares, declared once; each mode's options add their own.
struct RunOptions {
  DisplaySettings settings;  // the frame size is screenWidth x screenHeight
  std::string musicPath;     // --music; empty: the project's own music, or findSoundtrack's
  int fps = 60;
  std::optional<double> from;  // range start in seconds (default 0)
  std::optional<double> to;    // range end in seconds (default: the end of the demo)
  // --chunk K/N: only the K-th (from 1) of N consecutive parts of the range (chunkFrameRange).
  int chunkIndex = 0;  // 0: the whole range
  int chunkCount = 0;
  bool verbose = false;
  bool showProgress = true;  // progress on stderr (see platform/progress_report.h)
  // --mute and --solo (see track_selection.h).
  TrackSelection tracks;
  // --report-fd: the run's events for a program that drives it (see run_report.h).
  RunReport report;
};

// What a run does with its plan.
enum class RunPurpose {
  Play,        // the window (a fixed or a watched project): the soundtrack plays
  Video,       // --export: the soundtrack is muxed (a chunk's video is silent)
  Frames,      // --frames
  Screenshot,  // --screenshot, and every still the tool draws: no music, no range
  Benchmark,   // --benchmark: only the music's length counts
};

// What a project says of itself that a plan needs.
struct ProjectFacts {
  ProjectMusic music;        // its own music and length (text projects)
  double timelineEnd = 0.0;  // the end of its last clip
};
ProjectFacts projectFactsOf(const ProjectFile& file);
// Those of a binary stream (read here; a stream that does not read has no clips).
ProjectFacts projectFactsOf(std::span<const uint8_t> stream);
// The end of the last clip of a stream document, as the loaded timeline has it
// (Timeline::lastClipEnd).
double timelineEndOf(const StreamDocument& document);

// The frames n with n / fps in [from, to): first and one past the last.
struct FrameRange {
  int64_t first = 0;
  int64_t end = 0;
  int64_t size() const { return end - first; }
};
FrameRange exportFrameRange(double from, double to, int fps);

// The frames of chunk `index` (1 .. count) of `whole`: consecutive ranges in chunk order whose
// lengths differ by at most one, so every frame belongs to exactly one chunk. A chunk is empty
// when there are more chunks than frames.
FrameRange chunkFrameRange(FrameRange whole, int index, int count);

// Where a plan finds and decodes music: the files, or a test's stand-ins.
struct MusicSource {
  std::function<Soundtrack(const std::string& requested, const ProjectMusic& project)> choose;
  std::function<MusicScan(const std::string& path)> scan;
  // The real one: chooseSoundtrack with the user's score cache (progress of a score's
  // rendering on log, which may be null), and scanMusic.
  static MusicSource files(std::FILE* log);
};

// What stops a run before it renders, as the plan finds it.
enum class PlanProblem {
  None,
  MusicError,  // the music cannot be made (a score with errors): soundtrack.error says why
  NoLength,    // no --to, and the demo has no length (no readable music and no clips)
  NoFrames,    // no frame lies between from and to
  EmptyChunk,  // the chunk holds no frame (more chunks than frames)
  TooLong,     // the range reaches past kLongestRender (a clip ending at 1e30, --to 1e14)
};

// The longest range a render takes, in seconds (24 hours): frame numbers stay far from
// overflowing at any frame rate and chunk count.
inline constexpr double kLongestRender = 24.0 * 3600.0;

struct RunPlan {
  RunPurpose purpose = RunPurpose::Play;
  ProjectFacts project;
  bool needsMusic = false;          // a soundtrack was looked for
  Soundtrack soundtrack;            // path empty: nothing to hear or to mux
  MusicScan scan;                   // what decoding soundtrack.path through found (empty: none)
  std::optional<double> ownLength;  // a text project's own length; nullopt otherwise
  double demoLength = 0.0;          // demoLength(scan, timelineEnd, ownLength)
  // The range of a render (Video, Frames, Benchmark).
  double from = 0.0, to = 0.0;
  FrameRange whole;   // the frames of [from, to)
  FrameRange frames;  // the frames this run renders: the chunk's, else whole
  int fps = 60;
  int chunkIndex = 0, chunkCount = 0;
  PlanProblem problem = PlanProblem::None;

  bool chunked() const { return chunkCount > 0; }
  // The music can be heard (or muxed): a soundtrack that decodes.
  bool hasSound() const { return !soundtrack.path.empty() && scan.readable(); }
};

// The one decision. Without a MusicSource, the files (progress of a score's rendering on
// stderr when options.showProgress).
RunPlan makeRunPlan(RunPurpose purpose, const RunOptions& options, const ProjectFacts& project);
RunPlan makeRunPlan(RunPurpose purpose, const RunOptions& options, const ProjectFacts& project,
                    const MusicSource& music);

// The plan as one JSON object (`halvik --plan`; the farm plans with it), and back. False when
// the text is not such an object.
std::string runPlanJson(const RunPlan& plan);
bool runPlanFromJson(const std::string& text, RunPlan& plan, std::string& error);

}  // namespace halvik
