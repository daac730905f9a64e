// The run plan (see run_plan.h).
#include "app/run_plan.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "graph/stream_document.h"
#include "graph/stream_reader.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"

namespace halvik {

ProjectFacts projectFactsOf(const ProjectFile& file) {
  ProjectFacts facts;
  facts.music = projectMusicOf(file);
  // Without a document, timelineEnd keeps its default.
  if (file.document != nullptr) facts.timelineEnd = timelineEndOf(*file.document);
  return facts;
}

ProjectFacts projectFactsOf(std::span<const uint8_t> stream) {
  // The bytes become a ProjectFile first, so a stream and a file get their facts by the same
  // rules.
  return projectFactsOf(readProjectBytes(stream, "the stream", operatorCatalog(), true));
}

double timelineEndOf(const StreamDocument& document) {
  // Starting at 0 makes an empty timeline end at 0. The latest end wins whatever the track or clip
  // order: 12, 40 and 31.5 give 40.
  double end = 0.0;
  for (const TrackRecord& track : document.tracks) {
    for (const ClipRecord& clip : track.clips) {
      // The end is stored as the bit pattern of a float, so it must be converted before comparing.
      // Should the bits be a NaN, std::max keeps the earlier end, as the comparison is false.
      end = std::max(end, double(floatFromBits(clip.endBits)));
    }
  }
  return end;
}

FrameRange exportFrameRange(double from, double to, int fps) {
  // A tolerance well below one frame keeps 0.1 s at 30 fps on frame 3, not 4.
  constexpr double kSlack = 1e-6;
  FrameRange range;
  // The range is half-open and starts at the first frame at or after from: 1 s to 2.5 s at 30 fps
  // gives 30 to 75, which is 45 frames. The cast needs finite values that fit int64_t; makeRunPlan
  // checks the times before calling.
  range.first = static_cast<int64_t>(std::ceil(from * fps - kSlack));
  // When to lies before from, the end is raised to first, giving an empty range rather than a
  // negative one.
  range.end = std::max(range.first, static_cast<int64_t>(std::ceil(to * fps - kSlack)));
  return range;
}

FrameRange chunkFrameRange(FrameRange whole, int index, int count) {
  // Chunks count from 1. An index or count out of range yields an empty range, which also keeps
  // the division below from meeting a zero.
  if (count <= 0 || index < 1 || index > count) return {whole.first, whole.first};
  const int64_t frames = whole.end - whole.first;
  // Boundaries at floor(k * frames / count): chunk lengths differ by at most one.
  const auto boundary = [&](int k) { return whole.first + frames * k / count; };
  return {boundary(index - 1), boundary(index)};
}

MusicSource MusicSource::files(std::FILE* log) {
  MusicSource source;
  // The lambda holds the bare log pointer, so the stream must stay open as long as this source is
  // used. The cache folder is looked up at each call.
  source.choose = [log](const std::string& requested, const ProjectMusic& project) {
    return chooseSoundtrack(requested, project, scoreCacheFolder(), log);
  };
  source.scan = [](const std::string& path) { return scanMusic(path); };
  return source;
}

RunPlan makeRunPlan(RunPurpose purpose, const RunOptions& options, const ProjectFacts& project) {
  return makeRunPlan(purpose, options, project,
                     MusicSource::files(options.showProgress ? stderr : nullptr));
}

RunPlan makeRunPlan(RunPurpose purpose, const RunOptions& options, const ProjectFacts& project,
                    const MusicSource& music) {
  // The steps build on each other: music, demo length, time span, frames, chunk. The first problem
  // found returns at once and leaves the later fields at their defaults.
  RunPlan plan;
  plan.purpose = purpose;
  plan.project = project;
  plan.fps = options.fps;
  plan.chunkIndex = options.chunkIndex;
  plan.chunkCount = options.chunkCount;
  plan.ownLength = projectLength(project.music, project.timelineEnd);

  // Music to hear: the window plays it, a whole video carries it. Music for the length: a
  // render without --to of a project without a length of its own.
  const bool renders = purpose == RunPurpose::Video || purpose == RunPurpose::Frames ||
                       purpose == RunPurpose::Benchmark;
  const bool heard =
      purpose == RunPurpose::Play || (purpose == RunPurpose::Video && !plan.chunked());
  // An end given by --to or the project's own length makes the scan needless, so exporting frames
  // of the built-in demo up to 10 s does not touch the music.
  const bool measured = renders && !options.to && !plan.ownLength;
  plan.needsMusic = heard || measured;
  if (plan.needsMusic) {
    plan.soundtrack = music.choose(options.musicPath, project.music);
    if (!plan.soundtrack.error.empty()) {
      // Stops before a length is worked out, since a failed soundtrack could not give a true one.
      plan.problem = PlanProblem::MusicError;
      return plan;
    }
    // A silent project has no path; the scan then keeps its defaults.
    if (!plan.soundtrack.path.empty()) plan.scan = music.scan(plan.soundtrack.path);
  }
  plan.demoLength = demoLength(plan.scan, project.timelineEnd, plan.ownLength);
  // Play and Screenshot end here with a demo length but no frame range.
  if (!renders) return plan;

  plan.from = options.from.value_or(0.0);
  plan.to = options.to.value_or(plan.demoLength);
  // Without --to the render would have no end to run to. An explicit --to is accepted even for a
  // demo of length 0.
  if (!options.to && plan.demoLength <= 0.0) {
    plan.problem = PlanProblem::NoLength;
    return plan;
  }
  // Written as a negated "within limits" so that a NaN, for which each comparison is false, is
  // refused too. It must come before exportFrameRange, which casts these times to integers.
  if (!(std::abs(plan.from) <= kLongestRender && std::abs(plan.to) <= kLongestRender)) {
    plan.problem = PlanProblem::TooLong;
    return plan;
  }
  plan.whole = plan.frames = exportFrameRange(plan.from, plan.to, options.fps);
  // A short span can fall between two frames: 0.01 s to 0.02 s at 30 fps rounds up to frame 1 at
  // both ends.
  if (plan.whole.size() <= 0) {
    plan.problem = PlanProblem::NoFrames;
    return plan;
  }
  if (plan.chunked()) {
    plan.frames = chunkFrameRange(plan.whole, plan.chunkIndex, plan.chunkCount);
    // More chunks than frames leave some empty: 2 frames in 3 chunks have boundaries 0, 0, 1, 2,
    // so chunk 1 gets nothing.
    if (plan.frames.size() <= 0) plan.problem = PlanProblem::EmptyChunk;
  }
  return plan;
}

// ---- As JSON ----

namespace {

using nlohmann::json;

// Indexed by the enum's value when writing and cast back when reading, so the order must follow
// RunPurpose. A new purpose needs its word at the matching place.
constexpr const char* kPurposes[] = {"play", "video", "frames", "screenshot", "benchmark"};
// The same pairing with PlanProblem.
constexpr const char* kProblems[] = {"none",      "music",       "no-length",
                                     "no-frames", "empty-chunk", "too-long"};

json rangeJson(FrameRange range) {
  return json::array({range.first, range.end});
}

template <size_t N>
int indexOf(const char* const (&words)[N], const std::string& word) {
  for (size_t i = 0; i < N; ++i) {
    if (word == words[i]) return int(i);
  }
  // The caller must reject -1 before casting to an enum.
  return -1;
}

}  // namespace

std::string runPlanJson(const RunPlan& plan) {
  const Soundtrack& s = plan.soundtrack;
  const MusicScan& m = plan.scan;
  // Keys and nesting must match runPlanFromJson, which requires each of them. An absent optional
  // is written as null, so it stays distinct from a length of 0.
  json j = {
      {"purpose", kPurposes[int(plan.purpose)]},
      {"project",
       {{"fromText", plan.project.music.fromText},
        {"music", plan.project.music.music},
        {"length", plan.project.music.length ? json(*plan.project.music.length) : json()},
        {"timelineEnd", plan.project.timelineEnd}}},
      {"needsMusic", plan.needsMusic},
      {"soundtrack",
       {{"path", s.path},
        {"named", s.named},
        {"error", s.error},
        {"warning", s.warning},
        {"silentProject", s.silentProject}}},
      {"scan",
       {{"error", m.error},
        {"rate", m.rate},
        {"channels", m.channels},
        {"frames", m.frames},
        {"announcedFrames", m.announcedFrames},
        {"failure", m.failure},
        {"firstDamage", m.firstDamage}}},
      {"ownLength", plan.ownLength ? json(*plan.ownLength) : json()},
      {"demoLength", plan.demoLength},
      {"from", plan.from},
      {"to", plan.to},
      {"fps", plan.fps},
      {"whole", rangeJson(plan.whole)},
      {"frames", rangeJson(plan.frames)},
      {"chunk", json::array({plan.chunkIndex, plan.chunkCount})},
      {"problem", kProblems[int(plan.problem)]},
  };
  // Without an indent argument, dump puts the whole plan on one line.
  return j.dump();
}

bool runPlanFromJson(const std::string& text, RunPlan& plan, std::string& error) {
  // The false turns off exceptions for bad syntax; the parser returns a discarded value instead,
  // tested next.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a run plan (expected one JSON object)";
    return false;
  }
  try {
    // Fields are gathered in a local plan and moved out at the end, so a failure halfway leaves
    // the caller's plan untouched.
    RunPlan p;
    const int purpose = indexOf(kPurposes, j.at("purpose").get<std::string>());
    const int problem = indexOf(kProblems, j.at("problem").get<std::string>());
    if (purpose < 0 || problem < 0) {
      error = "a run plan of an unknown purpose or problem";
      return false;
    }
    p.purpose = RunPurpose(purpose);
    p.problem = PlanProblem(problem);
    const json& project = j.at("project");
    p.project.music.fromText = project.at("fromText").get<bool>();
    p.project.music.music = project.at("music").get<std::string>();
    // A null leaves the optional empty, but the key itself must be there, as at() throws for a
    // missing one.
    if (!project.at("length").is_null())
      p.project.music.length = project.at("length").get<double>();
    p.project.timelineEnd = project.at("timelineEnd").get<double>();
    p.needsMusic = j.at("needsMusic").get<bool>();
    const json& s = j.at("soundtrack");
    p.soundtrack.path = s.at("path").get<std::string>();
    p.soundtrack.named = s.at("named").get<std::string>();
    p.soundtrack.error = s.at("error").get<std::string>();
    p.soundtrack.warning = s.at("warning").get<std::string>();
    p.soundtrack.silentProject = s.at("silentProject").get<bool>();
    const json& m = j.at("scan");
    p.scan.error = m.at("error").get<std::string>();
    p.scan.rate = m.at("rate").get<int>();
    p.scan.channels = m.at("channels").get<int>();
    p.scan.frames = m.at("frames").get<int64_t>();
    p.scan.announcedFrames = m.at("announcedFrames").get<int64_t>();
    p.scan.failure = m.at("failure").get<std::string>();
    p.scan.firstDamage = m.at("firstDamage").get<int64_t>();
    if (!j.at("ownLength").is_null()) p.ownLength = j.at("ownLength").get<double>();
    p.demoLength = j.at("demoLength").get<double>();
    p.from = j.at("from").get<double>();
    p.to = j.at("to").get<double>();
    p.fps = j.at("fps").get<int>();
    // The ranges are taken as written, not worked out again from from, to and fps. An array that
    // is too short throws like a missing key.
    p.whole = {j.at("whole").at(0).get<int64_t>(), j.at("whole").at(1).get<int64_t>()};
    p.frames = {j.at("frames").at(0).get<int64_t>(), j.at("frames").at(1).get<int64_t>()};
    p.chunkIndex = j.at("chunk").at(0).get<int>();
    p.chunkCount = j.at("chunk").at(1).get<int>();
    plan = std::move(p);
    return true;
  } catch (const json::exception& e) {
    // Missing keys and wrong types from the reads above all arrive here, and what() tells which.
    error = std::string("a run plan with a missing or mistyped field: ") + e.what();
    return false;
  }
}

}  // namespace halvik
