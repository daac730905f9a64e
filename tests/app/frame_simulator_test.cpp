// Frames depend only on their time: a screenshot, an export that starts late and a full
// export from 0 show the same picture at the same frame, however the frame was reached, for a
// project whose particles carry state from frame to frame. Frame times are whole
// milliseconds computed exactly.
#include "app/frame_simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/exporter.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "scripted_surface.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

// Particles started over time, moving up and drawn from the side: a frame shows the particles
// born in the seconds before it.
constexpr const char* kParticles = R"(main:
  - SceneToRender:
      label: particles
      inputs:
        - Camera:
            eyePosition: [0, 3, -8]
            targetPosition: [0, 3, 0]
            clearColour: [10, 10, 20, 255]
            inputs:
              - SceneApplyPhysics:
                  simulationTime: {linear: [[0, 0], [10, 10]]}
                  inputs:
                    - Instancer:
                        inputs:
                          - MeshToScene: {inputs: [Cube: {size: [0.2, 0.2, 0.2]}]}
                          - PointEmitter: {rate: 20, lifetime: 3, maxParticles: 60, upSpeed: 2}
                    - Swirl: {spin: 2, attraction: 0.5}
tracks:
  - [{operator: particles, start: 0, end: 10}]
)";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FramesDependOnTimeOnly : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeScratchDirectory("halvik_frames_test");
    const CompiledProject compiled =
        compileProjectText(kParticles, "particles.yaml", operatorCatalog());
    ASSERT_NE(compiled.document, nullptr) << compiled.error;
    stream_ = compiled.bytes;
  }
  void TearDown() override { fs::remove_all(dir_); }

  ExportOptions options(ExportKind kind, const std::string& name) const {
    ExportOptions o;
    o.kind = kind;
    o.path = (dir_ / name).string();
    o.fps = 60;
    o.settings.screenWidth = 80;
    o.settings.screenHeight = 60;
    o.settings.fullscreen = false;
    o.musicPath = "absent.ogg";
    o.showProgress = false;
    return o;
  }
  std::string frame(const std::string& folder, int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", n);
    return readFile(dir_ / folder / name);
  }

  fs::path dir_;
  std::vector<uint8_t> stream_;
};

TEST_F(FramesDependOnTimeOnly, AScreenshotIsTheFrameOfAFullExport) {
  ExportOptions full = options(ExportKind::Frames, "full");
  full.to = 5.01;
  ASSERT_EQ(runExport(full, stream_), 0);
  ExportOptions shot = options(ExportKind::Screenshot, "shot.png");
  shot.at = 5.0;
  ASSERT_EQ(runExport(shot, stream_), 0);
  ASSERT_FALSE(frame("full", 300).empty());
  EXPECT_EQ(readFile(dir_ / "shot.png"), frame("full", 300));
  // The particles have moved: the picture is not the one of a fresh start.
  EXPECT_NE(frame("full", 300), frame("full", 0));
}

TEST_F(FramesDependOnTimeOnly, AnExportFromThreeSecondsIsTheTailOfOneFromZero) {
  ExportOptions full = options(ExportKind::Frames, "full");
  full.to = 4.0;
  ASSERT_EQ(runExport(full, stream_), 0);
  ExportOptions late = options(ExportKind::Frames, "late");
  late.from = 3.0;
  late.to = 4.0;
  ASSERT_EQ(runExport(late, stream_), 0);
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "late")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(readFile(entry.path()), readFile(dir_ / "full" / name)) << name;
    ++compared;
  }
  EXPECT_EQ(compared, 60);
}

// Stills in any order (back in time, at times that are no frame of the play) each show what
// a still taken alone on a fresh load shows.
TEST_F(FramesDependOnTimeOnly, StillsInAnyOrderAreTheStillsTakenAlone) {
  const ExportOptions o = options(ExportKind::Screenshot, "unused.png");
  const auto stills = [&](std::vector<double> times) {
    std::vector<std::vector<uint8_t>> pictures;
    const size_t bytes = size_t(o.settings.screenWidth) * size_t(o.settings.screenHeight) * 4;
    EXPECT_EQ(renderStills(o, stream_, times,
                           [&](size_t, const uint8_t* rgba) {
                             pictures.emplace_back(rgba, rgba + bytes);
                             return true;
                           }),
              0);
    return pictures;
  };
  const std::vector<double> times = {5.0, 2.0, 2.5055, 4.0, 5.0};
  const auto together = stills(times);
  ASSERT_EQ(together.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    const auto alone = stills({times[i]});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(together[i], alone[0]) << "still " << i << " at " << times[i];
  }
  EXPECT_NE(together[0], together[1]);
}

// ---- Jumps in a windowed play ----

// A windowed play draws whenever the window is ready, so its simulations step at uneven
// times; after a jump (here a key), the frame shows what a still at its time shows.
struct JumpCase {
  const char* name;
  double playTo;  // seconds played in uneven frames before the key
  Key key;
};
const JumpCase kJumpCases[] = {
    {"RightAfterAnUnevenPlay", 2.3, Key::Right},
    {"LeftAfterAnUnevenPlay", 4.4, Key::Left},
    {"HomeAfterAnUnevenPlay", 3.1, Key::Home},
};

class WindowedPlayJump : public testing::TestWithParam<JumpCase> {
 protected:
  static constexpr int kWidth = test::kGlTestWidth, kHeight = test::kGlTestHeight;

  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    const CompiledProject compiled =
        compileProjectText(kParticles, "particles.yaml", operatorCatalog());
    ASSERT_NE(compiled.document, nullptr) << compiled.error;
    stream_ = compiled.bytes;
    settings_.screenWidth = kWidth;
    settings_.screenHeight = kHeight;
    settings_.fullscreen = false;
  }
  void TearDown() override {
    timeline().reset();
    // The frame state the other tests of the shared context do not expect.
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  bool load(Project& project) {
    timeline().reset();
    timeline().frameWidth = kWidth;
    timeline().frameHeight = kHeight;
    std::string error;
    const bool loaded = loadProject(stream_, settings_, nullptr, project, error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
  }

  std::vector<uint8_t> stream_;
  DisplaySettings settings_;
};

TEST_P(WindowedPlayJump, ShowsTheStillOfItsTime) {
  const JumpCase& c = GetParam();
  std::vector<Color> played;
  float t = 0.0f;
  {
    Project project;
    ASSERT_TRUE(load(project));
    double wall = 100.0;
    SilentClock clock(10.0, [&] { return wall; });
    test::ScriptedSurface surface;
    MainLoop loop(clock, surface);
    loop.start();
    // Frames 17 to 41 ms apart, as a busy window shows them.
    for (int i = 0; clock.playPosition() < c.playTo; ++i) {
      loop.step(MainLoop::Clock::now());
      wall += 0.017 + 0.003 * (i % 9);
    }
    surface.press(c.key);
    loop.step(MainLoop::Clock::now());
    t = timeline().currentTime;
    played = test::readPixels(0, 0, kWidth, kHeight);
  }
  std::vector<Color> still;
  {
    Project project;
    ASSERT_TRUE(load(project));
    DynArray<Clip*> clips = makeClipList();
    prepareFrameState();
    catchUpSimulation(t, kJumpFps);
    drawFrame(t, clips);
    still = test::readPixels(0, 0, kWidth, kHeight);
  }
  EXPECT_TRUE(played == still) << "the frame at " << t << " s after the jump";
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowedPlayJump, testing::ValuesIn(kJumpCases), test::CaseName());

// ---- Frame times ----

struct FrameTimeCase {
  const char* name;
  int64_t n;
  int fps;
  float t;
};
const FrameTimeCase kFrameTimeCases[] = {
    // 9 / 60 in floating point is 0.1499999..., which truncated to milliseconds gave 0.149.
    {"Frame9At60", 9, 60, 0.150f},   {"Frame1At3", 1, 3, 0.333f},
    {"Frame2At3", 2, 3, 0.666f},     {"Frame600At60", 600, 60, 10.0f},
    {"Frame59At60", 59, 60, 0.983f}, {"LateFrameAt24", 24 * 3600 + 7, 24, 3600.291f},
};

class ExportFrameTime : public testing::TestWithParam<FrameTimeCase> {};

TEST_P(ExportFrameTime, IsTheFrameStartInWholeMilliseconds) {
  EXPECT_EQ(frameTime(GetParam().n, GetParam().fps), GetParam().t);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFrameTime, testing::ValuesIn(kFrameTimeCases),
                         test::CaseName());

// For every frame of ten seconds at common rates, the time is the largest whole millisecond
// not after n / fps (checked in exact integer terms), and the frame is found back from it.
TEST(ExportFrameTimes, AreTheLargestMillisecondNotAfterTheFrameStart) {
  for (int fps : {24, 25, 30, 50, 60, 144}) {
    for (int64_t n = 0; n < 10 * fps; ++n) {
      const float t = frameTime(n, fps);
      const int64_t ms = int64_t(std::lround(double(t) * 1000.0));
      ASSERT_LE(ms * fps, n * 1000) << n << " at " << fps;
      ASSERT_GT((ms + 1) * fps, n * 1000) << n << " at " << fps;
      ASSERT_EQ(firstFrameAtOrAfter(t, fps), n) << n << " at " << fps;
    }
  }
  EXPECT_EQ(firstFrameAtOrAfter(0.150f, 60), 9);
  EXPECT_EQ(firstFrameAtOrAfter(0.151f, 60), 10);
  EXPECT_EQ(firstFrameAtOrAfter(0.0f, 60), 0);
}

}  // namespace
}  // namespace halvik
