// The watched project through the main loop on the shared headless context: a change on disk
// is loaded and the next frame shows it; a broken edit keeps the last good project playing
// and reports where the text is wrong; fixing it recovers; editors that save by renaming a
// new file over the old one are seen; the music clock is not touched; a project with
// particles shows after a reload what an export shows at that time; and reloading again and
// again leaves no GL objects, render targets or time receivers behind.
#include "app/live_project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "graph/timeline.h"
#include "particle_project.h"
#include "platform/gl.h"
#include "render/render_world.h"
#include "scripted_surface.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"
#include "support/rule_cases.h"
#include "support/scoped_environment.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A canvas of one colour on a full-frame layer, through a post effect (a shader program and
// a pooled target), after an offscreen render target (a pooled target with depth) that the
// layer is drawn into as well.
std::string projectText(Color c, int offscreenSide = 64) {
  char text[1400];
  std::snprintf(text, sizeof text, R"(main:
  - FloatOperator: {label: samples, value: 0}
  - FloatOperator: {label: aspect, value: 1.3333334}
  - FloatOperator: {label: msLinear, value: 1}
  - FloatOperator: {label: quality, value: 1}
  - RenderTarget: {label: offscreen, mode: 1, targetWidth: %d, targetHeight: %d}
  - RenderTarget: {label: window}
  - Layer2D:
      label: picture
      inputs:
        - fxContrast:
            inputs:
              - BitmapToRender:
                  inputs: [Canvas: {size: [16, 16], colour: [%d, %d, %d, 255]}]
tracks:
  - [{operator: offscreen, start: 0, end: 100}]
  - [{operator: picture, start: 0, end: 100}]
  - [{operator: window, start: 0, end: 100}]
  - [{operator: picture, start: 0, end: 100}]
settings: [samples, aspect, msLinear, quality]
)",
                offscreenSide, offscreenSide, int(c.r), int(c.g), int(c.b));
  return text;
}

constexpr Color kRed{200, 0, 0, 255}, kBlue{0, 0, 200, 255}, kGreen{0, 160, 0, 255};

using test::countGlObjects;
using test::particleProjectText;
using GlObjects = test::GlObjectCounts;

class LiveProjectTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    // Messages are wrapped to the window: a wide one keeps a message's place on one line.
    surface_.size = {1024, test::kGlTestHeight};
    dir_ = test::makeScratchDirectory("halvik_live");
    path_ = (dir_ / "project.yaml").string();
    write(projectText(kRed));
  }
  void TearDown() override {
    loop_.reset();
    live_.reset();
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
    fs::remove_all(dir_);
  }

  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  // Loads the project and plays it for one frame.
  void startPlaying(const TrackSelection& tracks = {}) {
    live_ = std::make_unique<LiveProject>(path_, DisplaySettings{}, nullptr);
    live_->setTrackSelection(tracks);
    ASSERT_TRUE(live_->start(nullptr)) << live_->error();
    loop_ = std::make_unique<MainLoop>(clock_, surface_, MainLoopOptions{.frame = kFrame});
    loop_->setLiveProject(live_.get());
    loop_->start();
    frame();
  }

  // One frame at the given time on the loop's steady clock.
  void frame() { loop_->step(now_); }
  // Frames until a change on disk has settled (the watcher waits for a quiet moment).
  void framesUntilSettled() {
    frame();
    now_ += 2 * FileWatcher::kQuiet;
    frame();
  }
  // The picture far from the top left corner, where a message may stand.
  Color centre() { return test::readPixel(test::kGlTestWidth - 8, 8); }
  // The timeline of the project that plays, and the targets its render operators made.
  Timeline& timeline() { return live_->project().timeline(); }
  int32_t targetCount() { return live_->project().world->part<RenderWorld>().targets.count(); }

  static constexpr FrameContext kFrame{test::kGlTestWidth, test::kGlTestHeight};

  double wall_ = 0.0;
  SilentClock clock_{100.0, [this] { return wall_; }};
  test::ScriptedSurface surface_;
  std::unique_ptr<LiveProject> live_;
  std::unique_ptr<MainLoop> loop_;
  MainLoop::Clock::time_point now_ = MainLoop::Clock::now();
  fs::path dir_;
  std::string path_;
};

void expectColour(Color actual, Color expected) {
  EXPECT_NEAR(actual.r, expected.r, 1);
  EXPECT_NEAR(actual.g, expected.g, 1);
  EXPECT_NEAR(actual.b, expected.b, 1);
}

TEST_F(LiveProjectTest, AChangeOnDiskIsLoadedAndTheNextFrameShowsIt) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  expectColour(centre(), kRed);
  write(projectText(kBlue));
  frame();
  // Not before the burst of events has settled.
  expectColour(centre(), kRed);
  now_ += 2 * FileWatcher::kQuiet;
  frame();
  expectColour(centre(), kBlue);
  EXPECT_EQ(live_->error(), "");
}

TEST_F(LiveProjectTest, ABrokenEditKeepsTheLastGoodProjectAndAFixRecovers) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  // Line 8 asks a Layer2D for a parameter it does not have.
  std::string broken = projectText(kBlue);
  broken.replace(broken.find("      label: picture"), 20, "      lable: picture");
  write(broken);
  framesUntilSettled();
  expectColour(centre(), kRed);
  EXPECT_EQ(live_->error().rfind(path_ + ":9:7: ", 0), 0u) << live_->error();
  // The message stands over the picture even with the overlay hidden.
  EXPECT_FALSE(loop_->overlay().visible());
  EXPECT_NE(loop_->overlay().text().find(path_ + ":9:7:"), std::string::npos)
      << loop_->overlay().text();

  write(projectText(kGreen));
  framesUntilSettled();
  expectColour(centre(), kGreen);
  EXPECT_EQ(live_->error(), "");
  frame();
  EXPECT_EQ(loop_->overlay().text(), "") << "the message is gone";
}

TEST_F(LiveProjectTest, AMutedTrackStaysMutedThroughReloads) {
  TrackSelection tracks;
  tracks.mute = {"3"};  // the picture
  ASSERT_NO_FATAL_FAILURE(startPlaying(tracks));
  expectColour(centre(), {0, 0, 0, 255});
  write(projectText(kBlue));
  framesUntilSettled();
  expectColour(centre(), {0, 0, 0, 255});
  EXPECT_EQ(live_->error(), "");
}

TEST_F(LiveProjectTest, AnEditThatLosesTheSoloTrackSaysSoAndKeepsTheLastGoodProject) {
  TrackSelection tracks;
  tracks.solo = {"4"};
  ASSERT_NO_FATAL_FAILURE(startPlaying(tracks));
  expectColour(centre(), kRed);
  std::string threeTracks = projectText(kBlue);
  threeTracks.erase(threeTracks.find("  - [{operator: offscreen"),
                    std::string("  - [{operator: offscreen, start: 0, end: 100}]\n").size());
  write(threeTracks);
  framesUntilSettled();
  expectColour(centre(), kRed);
  EXPECT_EQ(live_->error(), path_ + ": --solo 4: no track has that name or number (1, 2, 3)");
}

TEST_F(LiveProjectTest, AFileRenamedOverTheProjectIsSeen) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  const fs::path saved = dir_ / ".project.yaml.swp";
  std::ofstream(saved, std::ios::binary) << projectText(kBlue);
  fs::rename(saved, path_);
  framesUntilSettled();
  expectColour(centre(), kBlue);
}

TEST_F(LiveProjectTest, ADeletedFileIsAnErrorUntilItComesBack) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  fs::remove(path_);
  framesUntilSettled();
  expectColour(centre(), kRed);
  EXPECT_NE(live_->error().find("cannot read the project: No such file"), std::string::npos)
      << live_->error();
  write(projectText(kBlue));
  framesUntilSettled();
  expectColour(centre(), kBlue);
}

// What an editor leaves for a moment while it saves, or a slip: an empty file, an include
// that became a FIFO (which would block a read) or a folder. The last good project plays on.
TEST_F(LiveProjectTest, AnEmptyFileOrAnUnreadableIncludeKeepsTheLastGoodProject) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  write("");
  framesUntilSettled();
  expectColour(centre(), kRed);
  EXPECT_NE(live_->error().find("the project is empty"), std::string::npos) << live_->error();

  ASSERT_EQ(mkfifo((dir_ / "pipe.yaml").c_str(), 0600), 0);
  write("include: [pipe.yaml]\n" + projectText(kBlue));
  framesUntilSettled();
  expectColour(centre(), kRed);
  EXPECT_NE(live_->error().find("it is not a regular file"), std::string::npos) << live_->error();

  write(projectText(kBlue));
  framesUntilSettled();
  expectColour(centre(), kBlue);
}

TEST_F(LiveProjectTest, AChangeToAnIncludedFileIsLoadedToo) {
  // The picture's layer moves to a file the project includes.
  std::string root = projectText(kRed);
  const size_t layer = root.find("  - Layer2D:");
  const size_t tracks = root.find("tracks:");
  const std::string layerText = root.substr(layer, tracks - layer);
  root.erase(layer, tracks - layer);
  fs::create_directories(dir_ / "parts");
  std::ofstream(dir_ / "parts" / "picture.yaml") << "main:\n" << layerText;
  write("include: [parts/picture.yaml]\n" + root);
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  expectColour(centre(), kRed);

  std::string blue = layerText;
  blue.replace(blue.find("[200, 0, 0, 255]"), 16, "[0, 0, 200, 255]");
  std::ofstream(dir_ / "parts" / "picture.yaml") << "main:\n" << blue;
  framesUntilSettled();
  expectColour(centre(), kBlue);
  EXPECT_EQ(live_->error(), "");
}

// A shader in a file of its own is watched as the project is: a broken edit is shown at the
// shader's own line while the last good picture plays on, and the fix is loaded.
TEST_F(LiveProjectTest, AShaderFileIsWatchedAndItsErrorsShownAtItsLines) {
  std::string root = projectText(kRed);
  const std::string effect = "        - fxContrast:\n";
  root.replace(root.find(effect), effect.size(),
               "        - fxShader:\n            sourceFile: picture.frag\n");
  const auto shader = [&](const std::string& body) {
    std::ofstream(dir_ / "picture.frag", std::ios::binary) << body;
  };
  shader("void main() {\n  fragColor = texture(input0, uv);\n}\n");
  write(root);
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  expectColour(centre(), kRed);

  shader("void main() {\n  fragColor = texture(input0, uv) * tint;\n}\n");
  framesUntilSettled();
  expectColour(centre(), kRed);
  const std::string place = (dir_ / "picture.frag").string() + ":2:";
  EXPECT_NE(live_->error().find(place), std::string::npos) << live_->error();
  EXPECT_NE(live_->error().find("tint"), std::string::npos) << live_->error();
  EXPECT_NE(loop_->overlay().text().find(place), std::string::npos) << loop_->overlay().text();

  shader("void main() {\n  fragColor = texture(input0, uv).bgra;\n}\n");
  framesUntilSettled();
  expectColour(centre(), kBlue);  // red and blue swapped
  EXPECT_EQ(live_->error(), "");
}

TEST_F(LiveProjectTest, TheMusicPlaysOnAtTheSamePosition) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  wall_ = 12.5;
  frame();
  EXPECT_EQ(timeline().currentTime, 12.5f);
  write(projectText(kBlue));
  framesUntilSettled();
  EXPECT_EQ(clock_.playPosition(), 12.5);
  EXPECT_EQ(timeline().currentTime, 12.5f);
  EXPECT_FALSE(clock_.isPaused());
}

// A paused player draws nothing while nothing changes, but a reload (or a failed one's
// message) is drawn at once.
TEST_F(LiveProjectTest, APausedPlayerDrawsAReloadAndItsErrors) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  clock_.pause();
  frame();
  surface_.calls.clear();
  frame();
  EXPECT_EQ(surface_.calls, (std::vector<std::string>{"pump", "wait"}));
  write(projectText(kBlue));
  framesUntilSettled();
  expectColour(centre(), kBlue);
  write("main: [\n");
  surface_.calls.clear();
  framesUntilSettled();
  EXPECT_EQ(surface_.calls.back(), "swap") << "the message is drawn";
  EXPECT_NE(live_->error(), "");
  surface_.calls.clear();
  frame();
  EXPECT_EQ(surface_.calls, (std::vector<std::string>{"pump", "wait"}));
}

// A reload that fails leaves the playing project as it is: the same operators, the same
// timeline where it stood, nothing loaded a second time.
TEST_F(LiveProjectTest, AFailedReloadLeavesThePlayingProjectAsItIs) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  wall_ = 3.25;
  frame();
  const Project& playing = live_->project();
  const ProjectWorld* world = playing.world.get();
  const Operator* first = playing.operators.front().get();
  const size_t operators = playing.operators.size();
  for (const char* broken : {"main: [\n", "main:\n  - Nothing: {}\n"}) {
    write(broken);
    framesUntilSettled();
    ASSERT_NE(live_->error(), "") << broken;
    EXPECT_EQ(live_->project().world.get(), world) << broken;
    EXPECT_EQ(live_->project().operators.front().get(), first) << broken;
    EXPECT_EQ(live_->project().operators.size(), operators) << broken;
    EXPECT_EQ(timeline().currentTime, 3.25f) << broken;
    expectColour(centre(), kRed);
  }
}

// The reloaded project's simulations have not run before: the loop first runs them from 0
// through the frames of a 60 fps play up to the position, whatever the old project's did.
TEST_F(LiveProjectTest, AReloadWithParticlesShowsThe60FpsExportsFrame) {
  write(particleProjectText(2));
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  // Uneven frames, 17 to 47 ms apart, as a busy window draws them.
  for (int i = 0; wall_ < 2.4; ++i) {
    wall_ += 0.017 + 0.005 * (i % 7);
    frame();
  }
  write(particleProjectText(3));
  wall_ = 2.5;  // frame 150 of a play at 60 frames per second
  framesUntilSettled();
  ASSERT_EQ(timeline().currentTime, 2.5f);
  ASSERT_EQ(live_->error(), "");
  const std::vector<Color> played = test::readPixels(0, 0, test::kGlTestWidth, test::kGlTestHeight);
  loop_.reset();
  live_.reset();

  // The new project as an export draws it: every frame from 0 to 150.
  LiveProject fresh(path_, DisplaySettings{}, nullptr);
  ASSERT_TRUE(fresh.start(nullptr)) << fresh.error();
  Timeline& line = fresh.project().timeline();
  DynArray<Clip*> clips = makeClipList(line);
  prepareFrameState();
  std::vector<Color> first;
  for (int64_t n = 0; n <= 150; ++n) {
    drawFrame(line, kFrame, frameTime(n, 60), clips);
    if (n == 0) first = test::readPixels(0, 0, test::kGlTestWidth, test::kGlTestHeight);
  }
  const std::vector<Color> exported =
      test::readPixels(0, 0, test::kGlTestWidth, test::kGlTestHeight);
  ASSERT_TRUE(first != exported) << "the particles have moved since the start";
  EXPECT_TRUE(played == exported);
}

TEST_F(LiveProjectTest, ReloadingAgainAndAgainLeavesNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  const Color colours[] = {kBlue, kGreen};
  write(projectText(colours[0]));
  framesUntilSettled();
  const GlObjects objects = countGlObjects();
  const int32_t targets = targetCount();
  const int32_t receivers = timeline().timeReceivers.count();
  ASSERT_GT(objects.textures, 0);
  ASSERT_GT(targets, 0);
  // The offscreen target changes size too, so a pool that kept what it no longer serves
  // would grow.
  for (int i = 1; i <= 20; ++i) {
    write(projectText(colours[i % 2], i % 2 == 0 ? 64 : 48));
    framesUntilSettled();
    expectColour(centre(), colours[i % 2]);
  }
  EXPECT_EQ(countGlObjects(), objects);
  EXPECT_EQ(targetCount(), targets);
  EXPECT_EQ(timeline().timeReceivers.count(), receivers);
  EXPECT_EQ(timeline().tracks.count(), 4);
}

TEST_F(LiveProjectTest, AProjectThatNeverLoadedShowsItsErrorAndLoadsOnceFixed) {
  write("main: [\n");
  live_ = std::make_unique<LiveProject>(path_, DisplaySettings{}, nullptr);
  EXPECT_FALSE(live_->start(nullptr));
  EXPECT_EQ(live_->error().rfind(path_ + ":", 0), 0u) << live_->error();
  loop_ = std::make_unique<MainLoop>(clock_, surface_, MainLoopOptions{.frame = kFrame});
  loop_->setLiveProject(live_.get());
  loop_->start();
  frame();
  EXPECT_TRUE(live_->project().operators.empty()) << "nothing loaded";
  write(projectText(kBlue));
  framesUntilSettled();
  expectColour(centre(), kBlue);
  EXPECT_EQ(live_->error(), "");
}

// A second of four notes (one bar at 240 beats a minute), or two.
std::string scoreText(int bars) {
  return "tempo: 240\nbars: " + std::to_string(bars) + R"(
instruments:
  lead: {oscillators: [{wave: saw}], gain: -6}
patterns:
  riff: {bars: 1, lead: "C4 - - - E4 - - - G4 - - - C5 - - -"}
arrangement:
  - {bar: 1, pattern: riff}
)";
}

// The project names a score: under --watch an edit of the score is rendered again and the
// music goes on with it at the same position.
class LiveProjectMusicTest : public LiveProjectTest {
 protected:
  void SetUp() override {
    LiveProjectTest::SetUp();
    score_ = (dir_ / "score.yaml").string();
    std::ofstream(score_) << scoreText(1);
    write(projectText(kRed) + "music: score.yaml\n");
    live_ = std::make_unique<LiveProject>(path_, DisplaySettings{}, nullptr, "",
                                          (dir_ / "cache").string());
    ASSERT_TRUE(live_->start(nullptr)) << live_->error();
    ASSERT_TRUE(live_->takeMusicChange());
    ASSERT_NE(live_->soundtrack().path, "");
    demo_ = openDemoMusic(live_->soundtrack(), live_->musicScan(), timeline().lastClipEnd(),
                          live_->ownLength(), false);
    ASSERT_NEAR(demo_->musicEnd(), 1.0, 0.001) << "no audio output?";
    loop_ = std::make_unique<MainLoop>(*demo_, surface_, MainLoopOptions{.frame = kFrame});
    loop_->setLiveProject(live_.get());
    loop_->start();
    // Paused, so that the position is exact whatever the audio thread does.
    demo_->pause();
    demo_->seek(0.75);
    frame();
  }
  void TearDown() override {
    loop_.reset();
    demo_.reset();
    LiveProjectTest::TearDown();
  }

  test::ScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
  std::string score_;
  std::unique_ptr<DemoClock> demo_;
};

TEST_F(LiveProjectMusicTest, AnEditedScoreIsRenderedAgainAndGoesOnAtTheSamePosition) {
  const std::string before = live_->soundtrack().path;
  EXPECT_EQ(demo_->length(), 100.0) << "the project's length, not the music's";
  std::ofstream(score_) << scoreText(2);
  framesUntilSettled();
  EXPECT_EQ(live_->error(), "");
  EXPECT_NE(live_->soundtrack().path, before);
  EXPECT_NEAR(demo_->musicEnd(), 2.0, 0.001) << "the new music plays";
  EXPECT_NEAR(demo_->playPosition(), 0.75, 1e-9);
  EXPECT_TRUE(demo_->isPaused());
  EXPECT_NEAR(timeline().currentTime, 0.75f, 1e-6f);
  demo_->resume();
  EXPECT_TRUE(demo_->isPlaying());
}

TEST_F(LiveProjectMusicTest, AScoreWithAMistakeKeepsTheMusicThatPlays) {
  const std::string before = live_->soundtrack().path;
  std::ofstream(score_) << "tempo: fast\n";
  framesUntilSettled();
  EXPECT_EQ(live_->error().rfind(score_ + ":1:8: ", 0), 0u) << live_->error();
  EXPECT_EQ(live_->soundtrack().path, before);
  EXPECT_NEAR(demo_->musicEnd(), 1.0, 0.001);
  std::ofstream(score_) << scoreText(2);
  framesUntilSettled();
  EXPECT_EQ(live_->error(), "");
  EXPECT_NEAR(demo_->musicEnd(), 2.0, 0.001) << "the fixed score is heard";
}
// The project rules reach the watched player: an error keeps the project from loading and
// a warning plays on, and either stands on the overlay as the line validate prints.
class LiveProjectRules : public LiveProjectTest,
                         public testing::WithParamInterface<test::RuleCase> {};

TEST_P(LiveProjectRules, TheOverlayShowsTheLineValidatePrints) {
  const test::RuleCase& c = GetParam();
  write(c.text);
  live_ = std::make_unique<LiveProject>(path_, DisplaySettings{}, nullptr);
  EXPECT_EQ(live_->start(nullptr), !c.error);
  const std::string line = test::ruleLine(c, path_);
  EXPECT_EQ(live_->message(), line);
  loop_ = std::make_unique<MainLoop>(clock_, surface_, MainLoopOptions{.frame = kFrame});
  loop_->setLiveProject(live_.get());
  loop_->start();
  frame();
  // The overlay marks message lines and wraps them at spaces.
  std::string shown;
  for (const char ch : loop_->overlay().text()) {
    if (ch == '\n') {
      shown += ' ';
    } else if (ch != '\x01') {
      shown += ch;
    }
  }
  EXPECT_NE(shown.find(line), std::string::npos) << loop_->overlay().text();
}

INSTANTIATE_TEST_SUITE_P(Rules, LiveProjectRules, testing::ValuesIn(test::kRuleCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
