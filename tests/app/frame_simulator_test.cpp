// Frames depend only on their time: a screenshot, an export that starts late, a full export
// from 0 and a windowed play however slowly it draws show the same picture at the same frame,
// however the frame was reached, for a project whose particles and bodies carry state from
// frame to frame. Frame times are whole milliseconds computed exactly.
#include "app/frame_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/exporter.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "graph/timeline.h"
#include "particle_project.h"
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
const std::string kParticles = test::particleProjectText(2);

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
  RunPlan planOf(const ExportOptions& o) const {
    return makeRunPlan(runPurposeOf(o.kind), o, projectFactsOf(stream_));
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
  ASSERT_EQ(runExport(full, planOf(full), stream_), 0);
  ExportOptions shot = options(ExportKind::Screenshot, "shot.png");
  shot.at = 5.0;
  ASSERT_EQ(runExport(shot, planOf(shot), stream_), 0);
  ASSERT_FALSE(frame("full", 300).empty());
  EXPECT_EQ(readFile(dir_ / "shot.png"), frame("full", 300));
  // The particles have moved: the picture is not the one of a fresh start.
  EXPECT_NE(frame("full", 300), frame("full", 0));
}

TEST_F(FramesDependOnTimeOnly, AnExportFromThreeSecondsIsTheTailOfOneFromZero) {
  ExportOptions full = options(ExportKind::Frames, "full");
  full.to = 4.0;
  ASSERT_EQ(runExport(full, planOf(full), stream_), 0);
  ExportOptions late = options(ExportKind::Frames, "late");
  late.from = 3.0;
  late.to = 4.0;
  ASSERT_EQ(runExport(late, planOf(late), stream_), 0);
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

// ---- Windowed play ----

// Particles and rigid bodies together: the emitter's stream swirling in, and a helix of cubes
// tumbling as boxes under a pull that grows with the distance. Steps of a fifth of a second
// gain energy in such pulls, so a play that stepped at the frames it drew would show both
// elsewhere.
constexpr const char* kParticlesAndBodies = R"(main:
  - SceneToRender:
      label: both
      inputs:
        - Camera:
            eyePosition: [0, 3, -16]
            targetPosition: [0, 2, 0]
            clearColour: [10, 10, 20, 255]
            inputs:
              - SceneAdd:
                  inputs:
                    - SceneApplyPhysics:
                        simulationTime: {linear: [[0, 0], [10, 10]]}
                        inputs:
                          - Instancer:
                              inputs:
                                - MeshToScene: {inputs: [Cube: {size: [0.2, 0.2, 0.2]}]}
                                - PointEmitter: {rate: 20, lifetime: 3, maxParticles: 60, upSpeed: 2}
                          - Swirl: {spin: 2, attraction: 0.5}
                    - SceneApplyPhysics:
                        simulationTime: {linear: [[0, 0], [10, 10]]}
                        inputs:
                          - Instancer:
                              shapeKind: 1
                              rotationMode: 1
                              inputs:
                                - SceneTransform:
                                    translation: [0, 3, 0]
                                    inputs:
                                      - SceneMultiply:
                                          count: 12
                                          translation: [1.3, 0.07, 0]
                                          rotation: [0.2, 0.47, 0.1]
                                          inputs: [MeshToScene: {inputs: [Cube: {size: [0.5, 0.5, 0.5]}]}]
                                - PointEmitter: {maxParticles: 0}
                          - Swirl: {attraction: 0.3, spin: 0.6, attractionFalloff: -1}
tracks:
  - [{operator: both, start: 0, end: 10}]
)";

// The particle classes beyond PointEmitter and Swirl: a seeded fountain in a cone, its
// sparks turned by curl noise and an attractor, slowed by drag and bouncing on a floor, and
// spinning boxes that fall, hit the floor with their corners and tip over. Every field but
// gravity makes the steps' length matter.
constexpr const char* kFountainAndBoxes = R"(main:
  - SceneToRender:
      label: both
      inputs:
        - Camera:
            eyePosition: [0, 4, -12]
            targetPosition: [0, 1.5, 0]
            clearColour: [10, 10, 20, 255]
            inputs:
              - SceneAdd:
                  inputs:
                    - SceneApplyPhysics:
                        simulationTime: {linear: [[0, 0], [10, 10]]}
                        inputs:
                          - Instancer:
                              inputs:
                                - MeshToScene: {inputs: [Cube: {size: [0.15, 0.15, 0.15]}]}
                                - ParticleEmitter:
                                    rate: 50
                                    maxParticles: 120
                                    lifetime: 2.5
                                    lifetimeVariance: 0.5
                                    spread: 0.4
                                    speed: 6
                                    speedVariance: 1.5
                                    startColour: [255, 220, 120, 255]
                                    endColour: [200, 30, 10, 255]
                                    endSize: 0.4
                                    seed: 7
                          - ForceSum:
                              inputs:
                                - Gravity
                                - Drag: {linear: 0.2, quadratic: 0.05}
                                - Turbulence: {strength: 4, scale: 1.5, octaves: 2}
                                - Attractor: {position: [2, 3, 0], strength: 3}
                                - Floor: {restitution: 0.5, friction: 0.4}
                    - SceneApplyPhysics:
                        simulationTime: {linear: [[0, 0], [10, 10]]}
                        inputs:
                          - Instancer:
                              shapeKind: box
                              rotationMode: rigid
                              inputs:
                                - MeshToScene: {inputs: [Cube: {size: [0.5, 0.5, 0.5]}]}
                                - ParticleEmitter:
                                    rate: 3
                                    maxParticles: 8
                                    lifetime: 3
                                    shape: box
                                    position: [-2, 4, 0]
                                    size: [2, 0.5, 2]
                                    spread: 0.6
                                    speed: 1
                                    spin: 4
                                    seed: 3
                          - ForceSum: {inputs: [Gravity, Floor: {restitution: 0.3, friction: 0.6}]}
tracks:
  - [{operator: both, start: 0, end: 10}]
)";

using Picture = std::vector<Color>;

// The player's time of a play position in whole milliseconds.
float secondsOf(int ms) {
  return float(double(ms) / 1000.0);
}

class WindowedPlay : public testing::Test {
 protected:
  static constexpr int kWidth = test::kGlTestWidth, kHeight = test::kGlTestHeight;
  static constexpr FrameContext kFrame{kWidth, kHeight};

  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    settings_.screenWidth = kWidth;
    settings_.screenHeight = kHeight;
    settings_.fullscreen = false;
    use(kParticles.c_str());
  }
  void TearDown() override {
    // The frame state the other tests of the shared context do not expect.
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  void use(const char* text) {
    const CompiledProject compiled = compileProjectText(text, "play.yaml", operatorCatalog());
    ASSERT_NE(compiled.document, nullptr) << compiled.error;
    stream_ = compiled.bytes;
  }

  bool load(Project& project) {
    std::string error;
    const bool loaded = loadProject(stream_, settings_, nullptr, project, error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
  }

  static Picture picture() { return test::readPixels(0, 0, kWidth, kHeight); }

  // Frames `wanted` (in increasing order) of a fresh play drawn as an export at 60 frames per
  // second draws them: every frame from 0, each stepping the simulations.
  std::vector<Picture> exportFrames(const std::vector<int64_t>& wanted) {
    std::vector<Picture> pictures;
    Project project;
    if (!load(project)) return pictures;
    DynArray<Clip*> clips = makeClipList(project.timeline());
    prepareFrameState();
    for (int64_t n = 0; !wanted.empty() && n <= wanted.back(); ++n) {
      drawFrame(project.timeline(), kFrame, frameTime(n, 60), clips);
      if (std::find(wanted.begin(), wanted.end(), n) != wanted.end()) {
        pictures.push_back(picture());
      }
    }
    return pictures;
  }

  std::vector<uint8_t> stream_;
  DisplaySettings settings_;
};

// A window that draws at whatever times it manages (a slow machine, a busy one, a paused
// play drawing the same time again) shows at every time that is a frame of a 60 fps export
// that export's frame: its simulations have taken the export's steps, no more and no fewer.
struct SlowPlayCase {
  const char* name;
  std::vector<int> drawnAt;  // milliseconds of the play positions drawn, in order
  const char* project = kParticlesAndBodies;
};
const std::vector<int> kFiveFramesASecond = {0,    200,  400,  600,  800,  1000, 1200,
                                             1400, 1600, 1800, 2000, 2200, 2400, 2600,
                                             2800, 3000, 3200, 3400, 3600, 3800};
// Between frames of the export (137, 251, ...), and one time drawn again and again.
const std::vector<int> kUnevenAndRepeated = {0,    83,   137,  200,  251,  251,  251,
                                             400,  611,  1000, 1003, 1500, 1500, 1729,
                                             2000, 2345, 2600, 3166, 3500, 3800};
const SlowPlayCase kSlowPlayCases[] = {
    {"FiveFramesASecond", kFiveFramesASecond},
    {"UnevenAndRepeated", kUnevenAndRepeated},
    {"FountainFiveFramesASecond", kFiveFramesASecond, kFountainAndBoxes},
    {"FountainUnevenAndRepeated", kUnevenAndRepeated, kFountainAndBoxes},
};

class SlowWindowedPlay : public WindowedPlay, public testing::WithParamInterface<SlowPlayCase> {};

TEST_P(SlowWindowedPlay, ShowsThe60FpsExportsFramesAtTheirTimes) {
  use(GetParam().project);
  // The export frames among the drawn times.
  std::vector<int64_t> frames;
  for (int ms : GetParam().drawnAt) {
    const float t = secondsOf(ms);
    const int64_t n = firstFrameAtOrAfter(t, 60);
    if (frameTime(n, 60) == t && (frames.empty() || frames.back() != n)) frames.push_back(n);
  }
  ASSERT_GE(frames.size(), 10u);
  const std::vector<Picture> exported = exportFrames(frames);
  ASSERT_EQ(exported.size(), frames.size());
  ASSERT_TRUE(exported.front() != exported.back()) << "the particles and bodies move";

  Project project;
  ASSERT_TRUE(load(project));
  double wall = 0.0;
  SilentClock clock(10.0, [&] { return wall; });
  test::ScriptedSurface surface;
  MainLoop loop(clock, surface, {.frame = kFrame});
  loop.setProject(project, nullptr);
  loop.start();
  size_t compared = 0;
  for (int ms : GetParam().drawnAt) {
    // Half a millisecond past: the player's time is the position in whole milliseconds.
    wall = (ms + 0.5) / 1000.0;
    loop.step(MainLoop::Clock::now());
    const float t = project.timeline().currentTime;
    ASSERT_EQ(t, secondsOf(ms));
    const int64_t n = firstFrameAtOrAfter(t, 60);
    if (frameTime(n, 60) != t) continue;  // no frame of the export
    const size_t i = size_t(std::find(frames.begin(), frames.end(), n) - frames.begin());
    ASSERT_LT(i, exported.size());
    EXPECT_TRUE(picture() == exported[i]) << "drawn at " << ms << " ms (export frame " << n << ")";
    ++compared;
  }
  EXPECT_GE(compared, frames.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowWindowedPlay, testing::ValuesIn(kSlowPlayCases),
                         test::CaseName());

// What the window used to do, stepping the simulations at the frames it drew, shows other
// pictures at five frames a second: the project above does tell the two apart.
TEST_F(WindowedPlay, SteppingAtTheDrawnFramesWouldShowOtherPictures) {
  for (const char* text : {kParticlesAndBodies, kFountainAndBoxes}) {
    SCOPED_TRACE(text);
    use(text);
    const std::vector<Picture> exported = exportFrames({120, 240});
    ASSERT_EQ(exported.size(), 2u);
    Project project;
    ASSERT_TRUE(load(project));
    DynArray<Clip*> clips = makeClipList(project.timeline());
    prepareFrameState();
    std::vector<Picture> stepped;
    for (int ms = 0; ms <= 4000; ms += 200) {
      drawFrame(project.timeline(), kFrame, secondsOf(ms), clips);
      if (ms == 2000 || ms == 4000) stepped.push_back(picture());
    }
    EXPECT_TRUE(stepped[0] != exported[0]) << "at 2 s";
    EXPECT_TRUE(stepped[1] != exported[1]) << "at 4 s";
  }
}

// A jump (here a key) to a time of a 60 fps frame, after a play drawn at uneven times, shows
// what a still at that time shows: the export's frame.
struct JumpCase {
  const char* name;
  double playTo;  // seconds played in uneven frames before the key
  double keyAt;   // the position at the key (a frame time at 60 fps)
  Key key;
  float shows;  // the time drawn after the key
};
const JumpCase kJumpCases[] = {
    {"RightAfterAnUnevenPlay", 2.3, 2.5, Key::Right, 3.5f},
    {"LeftAfterAnUnevenPlay", 4.4, 4.5, Key::Left, 3.5f},
    {"HomeAfterAnUnevenPlay", 3.1, 3.25, Key::Home, 0.0f},
};

class WindowedPlayJump : public WindowedPlay, public testing::WithParamInterface<JumpCase> {};

TEST_P(WindowedPlayJump, ShowsTheStillOfItsTime) {
  const JumpCase& c = GetParam();
  // Bodies: the particles alone look the same every 50 ms once the first have died.
  use(kParticlesAndBodies);
  Picture played;
  {
    Project project;
    ASSERT_TRUE(load(project));
    double wall = 100.0;
    SilentClock clock(10.0, [&] { return wall; });
    test::ScriptedSurface surface;
    MainLoop loop(clock, surface, {.frame = kFrame});
    loop.setProject(project, nullptr);
    loop.start();
    // Frames 17 to 41 ms apart, as a busy window shows them.
    for (int i = 0; clock.playPosition() < c.playTo; ++i) {
      loop.step(MainLoop::Clock::now());
      wall += 0.017 + 0.003 * (i % 9);
    }
    wall = 100.0 + c.keyAt;
    surface.press(c.key);
    loop.step(MainLoop::Clock::now());
    ASSERT_EQ(project.timeline().currentTime, c.shows);
    played = picture();
  }
  Picture still;
  {
    Project project;
    ASSERT_TRUE(load(project));
    DynArray<Clip*> clips = makeClipList(project.timeline());
    prepareFrameState();
    catchUpSimulation(project.timeline(), c.shows, kPlayFps);
    drawFrame(project.timeline(), kFrame, c.shows, clips);
    still = picture();
  }
  EXPECT_TRUE(played == still) << "the frame at " << c.shows << " s after the jump";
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
