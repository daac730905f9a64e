// The run plan: every run mode's soundtrack, length and range decided by one function. The
// music is a stand-in (a name it was asked for and a length it decodes to), so the table
// shows only the decisions: which music is looked for at all, what the demo's length is, and
// which frames a run renders.
#include "app/run_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/case_name.h"

namespace halvik {
namespace {

constexpr double kNone = -1.0;  // no value (an optional left empty)

struct PlanCase {
  const char* name;
  RunPurpose purpose;
  // The run's options.
  const char* music = "";  // --music
  double from = kNone, to = kNone;
  int fps = 10;
  int chunkIndex = 0, chunkCount = 0;
  // The project: a text project (with its `music:` and `length:`) or a binary one.
  bool fromText = false;
  const char* projectMusic = "";
  double projectLength = kNone;
  double timelineEnd = 0.0;
  // The music as decoding finds it: its length in seconds, or unreadable.
  double musicSeconds = 12.0;
  bool unreadable = false;
  bool scoreError = false;  // the project's score has errors
  // What the plan must say.
  bool looksForMusic = false;
  const char* soundtrack = "";  // the path chosen ("" for none)
  double demoLength = 0.0;
  int64_t first = 0, end = 0;  // the frames the run renders
  PlanProblem problem = PlanProblem::None;
};

std::optional<double> given(double value) {
  return value == kNone ? std::nullopt : std::optional<double>(value);
}

class RunPlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(RunPlanTable, DecidesTheSoundtrackTheLengthAndTheFramesOnce) {
  const PlanCase& c = GetParam();
  RunOptions options;
  options.musicPath = c.music;
  options.from = given(c.from);
  options.to = given(c.to);
  options.fps = c.fps;
  options.chunkIndex = c.chunkIndex;
  options.chunkCount = c.chunkCount;
  ProjectFacts project;
  project.music.fromText = c.fromText;
  project.music.music = c.projectMusic;
  project.music.length = given(c.projectLength);
  project.timelineEnd = c.timelineEnd;

  int chosen = 0, scanned = 0;
  MusicSource music;
  music.choose = [&](const std::string& requested, const ProjectMusic& own) {
    ++chosen;
    Soundtrack track;
    if (c.scoreError) {
      track.error = "score.yaml:3:1: no such instrument";
    } else if (!requested.empty() || !own.fromText) {
      track.path = requested.empty() ? "xv-halvik.ogg" : requested;
    } else if (own.music.empty()) {
      track.silentProject = true;
    } else {
      track.path = own.music;
    }
    track.named = track.path;
    return track;
  };
  music.scan = [&](const std::string& path) {
    ++scanned;
    MusicScan scan;
    if (c.unreadable) {
      scan.error = "music: " + path + ": No such file or directory";
      return scan;
    }
    scan.rate = 100;
    scan.channels = 2;
    scan.frames = scan.announcedFrames = int64_t(c.musicSeconds * 100);
    return scan;
  };

  const RunPlan plan = makeRunPlan(c.purpose, options, project, music);
  EXPECT_EQ(plan.problem, c.problem);
  EXPECT_EQ(chosen, c.looksForMusic ? 1 : 0) << "the soundtrack is looked for once, or not at all";
  EXPECT_EQ(plan.needsMusic, c.looksForMusic);
  EXPECT_EQ(plan.soundtrack.path, c.soundtrack);
  EXPECT_EQ(scanned, std::string(c.soundtrack).empty() ? 0 : 1) << "decoded through once";
  if (c.problem == PlanProblem::MusicError) return;
  EXPECT_DOUBLE_EQ(plan.demoLength, c.demoLength);
  EXPECT_EQ(plan.frames.first, c.first);
  EXPECT_EQ(plan.frames.end, c.end);

  // The farm reads the plan back from the player: it comes back as it was.
  RunPlan read;
  std::string error;
  ASSERT_TRUE(runPlanFromJson(runPlanJson(plan), read, error)) << error;
  EXPECT_EQ(runPlanJson(read), runPlanJson(plan));
}

using P = RunPurpose;
const PlanCase kPlans[] = {
    // The window plays the music of any project, and the demo lasts as long as the later of
    // its music and its timeline.
    {.name = "PlayTheBuiltInDemoLastsAsLongAsItsMusic",
     .purpose = P::Play,
     .timelineEnd = 10,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12},
    {.name = "PlayATimelineLongerThanTheMusic",
     .purpose = P::Play,
     .timelineEnd = 15,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 15},
    {.name = "PlayUnreadableMusicLeavesTheTimelinesLength",
     .purpose = P::Play,
     .timelineEnd = 8,
     .unreadable = true,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 8},
    {.name = "PlayATextProjectForItsOwnLength",
     .purpose = P::Play,
     .fromText = true,
     .projectMusic = "score.yaml",
     .projectLength = 5,
     .timelineEnd = 9,
     .looksForMusic = true,
     .soundtrack = "score.yaml",
     .demoLength = 5},
    {.name = "PlayATextProjectUntilItsLastClip",
     .purpose = P::Play,
     .fromText = true,
     .projectMusic = "song.ogg",
     .timelineEnd = 9,
     .looksForMusic = true,
     .soundtrack = "song.ogg",
     .demoLength = 9},
    {.name = "PlayMusicGivenWinsOverTheProjects",
     .purpose = P::Play,
     .music = "other.ogg",
     .fromText = true,
     .projectMusic = "song.ogg",
     .timelineEnd = 9,
     .looksForMusic = true,
     .soundtrack = "other.ogg",
     .demoLength = 9},
    {.name = "PlayATextProjectWithoutMusicIsSilent",
     .purpose = P::Play,
     .fromText = true,
     .timelineEnd = 4,
     .looksForMusic = true,
     .demoLength = 4},
    {.name = "PlayAScoreWithErrorsStops",
     .purpose = P::Play,
     .fromText = true,
     .projectMusic = "score.yaml",
     .timelineEnd = 4,
     .scoreError = true,
     .looksForMusic = true,
     .problem = PlanProblem::MusicError},
    // A video carries the music: it ends with the demo unless --to says otherwise.
    {.name = "VideoOfTheWholeDemo",
     .purpose = P::Video,
     .timelineEnd = 10,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12,
     .first = 0,
     .end = 120},
    {.name = "VideoOfARange",
     .purpose = P::Video,
     .from = 1.05,
     .to = 2,
     .timelineEnd = 10,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12,
     .first = 11,
     .end = 20},
    {.name = "VideoOfATextProjectStillCarriesItsMusic",
     .purpose = P::Video,
     .fromText = true,
     .projectMusic = "song.ogg",
     .projectLength = 3,
     .timelineEnd = 9,
     .looksForMusic = true,
     .soundtrack = "song.ogg",
     .demoLength = 3,
     .first = 0,
     .end = 30},
    // A chunk is silent: with its range given it needs no music at all.
    {.name = "ChunkWithItsRangeLooksForNoMusic",
     .purpose = P::Video,
     .to = 2,
     .chunkIndex = 2,
     .chunkCount = 4,
     .timelineEnd = 10,
     .demoLength = 10,
     .first = 5,
     .end = 10},
    {.name = "ChunkWithoutAnEndMeasuresTheMusic",
     .purpose = P::Video,
     .chunkIndex = 4,
     .chunkCount = 4,
     .timelineEnd = 10,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12,
     .first = 90,
     .end = 120},
    {.name = "ChunkOfATextProjectTakesItsLength",
     .purpose = P::Video,
     .chunkIndex = 1,
     .chunkCount = 2,
     .fromText = true,
     .projectMusic = "score.yaml",
     .timelineEnd = 3,
     .demoLength = 3,
     .first = 0,
     .end = 15},
    {.name = "ChunkWithoutFrames",
     .purpose = P::Video,
     .to = 0.2,
     .chunkIndex = 1,
     .chunkCount = 3,
     .timelineEnd = 10,
     .demoLength = 10,
     .first = 0,
     .end = 0,
     .problem = PlanProblem::EmptyChunk},
    // PNG frames and the benchmark need the music only for a length.
    {.name = "FramesMeasureTheMusicOfABinaryProject",
     .purpose = P::Frames,
     .timelineEnd = 1,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12,
     .first = 0,
     .end = 120},
    {.name = "FramesOfATextProjectLookForNoMusic",
     .purpose = P::Frames,
     .fromText = true,
     .projectMusic = "score.yaml",
     .timelineEnd = 2,
     .demoLength = 2,
     .first = 0,
     .end = 20},
    {.name = "FramesWithAnEndLookForNoMusic",
     .purpose = P::Frames,
     .to = 1,
     .timelineEnd = 3,
     .demoLength = 3,
     .first = 0,
     .end = 10},
    {.name = "BenchmarkMeasuresTheMusic",
     .purpose = P::Benchmark,
     .timelineEnd = 4,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12,
     .first = 0,
     .end = 120},
    {.name = "BenchmarkOfATextProject",
     .purpose = P::Benchmark,
     .fromText = true,
     .projectMusic = "score.yaml",
     .projectLength = 2.5,
     .timelineEnd = 4,
     .demoLength = 2.5,
     .first = 0,
     .end = 25},
    // Runs that cannot render.
    {.name = "NoMusicAndNoClipsHasNoLength",
     .purpose = P::Frames,
     .timelineEnd = 0,
     .unreadable = true,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .problem = PlanProblem::NoLength},
    {.name = "NoFrameBetweenFromAndTo",
     .purpose = P::Video,
     .from = 1.01,
     .to = 1.05,
     .timelineEnd = 10,
     .looksForMusic = true,
     .soundtrack = "xv-halvik.ogg",
     .demoLength = 12,
     .first = 11,
     .end = 11,
     .problem = PlanProblem::NoFrames},
    // Past the longest render, frame numbers would overflow: refused before they are made.
    {.name = "AClipEndingAt1e30IsTooLong",
     .purpose = P::Frames,
     .fromText = true,
     .timelineEnd = 1e30,
     .demoLength = 1e30,
     .problem = PlanProblem::TooLong},
    {.name = "AnEndOf1e14IsTooLong",
     .purpose = P::Video,
     .to = 1e14,
     .chunkIndex = 1000000,
     .chunkCount = 1000000,
     .timelineEnd = 10,
     .demoLength = 10,
     .problem = PlanProblem::TooLong},
    // A screenshot renders one still of its own: no music, no range.
    {.name = "ScreenshotLooksForNoMusic",
     .purpose = P::Screenshot,
     .timelineEnd = 10,
     .demoLength = 10},
};
INSTANTIATE_TEST_SUITE_P(Cases, RunPlanTable, testing::ValuesIn(kPlans), test::CaseName());

TEST(RunPlanJson, RefusesWhatIsNoPlan) {
  RunPlan plan;
  std::string error;
  EXPECT_FALSE(runPlanFromJson("halvik: no such file", plan, error));
  EXPECT_FALSE(runPlanFromJson("{\"purpose\": \"video\"}", plan, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace halvik
