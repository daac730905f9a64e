// Two projects live side by side in one process: each owns its timeline, clocks, clips,
// simulations, render targets and current render target, so drawing them in turn gives
// each one's frames as it gives them alone.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_drawing.h"
#include "app/frame_simulator.h"
#include "app/main_loop.h"
#include "app/project_loading.h"
#include "particle_project.h"
#include "platform/gl.h"
#include "platform/text_rasterizer.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using Picture = std::vector<Color>;

// An offscreen target of its own, drawn into the window through a layer whose alpha is a
// curve over a LocalTime-driven retimed clip: time, targets and the current target all
// matter to its picture.
constexpr const char* kLayers = R"(main:
  - FloatOperator: {label: samples, value: 4}
  - FloatOperator: {label: aspect, value: 1.3333334}
  - FloatOperator: {label: msLinear, value: 1}
  - FloatOperator: {label: quality, value: 1}
  - RenderTarget: {label: offscreen, mode: 1, targetWidth: 40, targetHeight: 30, sampleCount: {link: samples}}
  - RenderTarget: {label: window}
  - Layer2D:
      label: picture
      alpha: {linear: [[0, 0.1], [3, 1]]}
      rotation: {linear: [[0, 0], [3, 90]]}
      inputs:
        - BitmapToRender:
            inputs: [Canvas: {size: [16, 16], colour: [30, 200, 90, 255]}]
tracks:
  - [{operator: offscreen, start: 0, end: 10}]
  - [{operator: picture, start: 0, end: 10}]
  - [{operator: window, start: 0, end: 10}]
  - [{operator: picture, start: 0, end: 10, localStart: 1, timeScale: 2}]
settings: [samples, aspect, msLinear, quality]
)";

// Every piece that could be shared between projects: a Text (the rasteriser's caches and what
// it has told), a bitmap large enough to be computed in row bands and recomputed every frame,
// a simulation, and an offscreen target that is current while the particles draw.
constexpr const char* kEverything = R"(main:
  - FloatOperator: {label: samples, value: 4}
  - FloatOperator: {label: aspect, value: 1.3333334}
  - FloatOperator: {label: msLinear, value: 1}
  - FloatOperator: {label: quality, value: 1}
  - RenderTarget: {label: offscreen, mode: 1, targetWidth: 40, targetHeight: 30, sampleCount: {link: samples}}
  - RenderTarget: {label: window}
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
  - Layer2D:
      label: picture
      alpha: {linear: [[0, 0.3], [3, 1]]}
      inputs:
        - BitmapToRender:
            inputs:
              - Merge:
                  blendFunction: 3
                  inputs:
                    - PerlinNoise:
                        octaves: 3
                        seed: {linear: [[0, 0], [3, 300]]}
                        inputs: [Canvas: {size: [256, 256]}]
                    - Text:
                        font: "No Such Face Anywhere"
                        text: "halvik"
                        position: [32, 96]
                        size: 64
                        colour: [255, 255, 255, 255]
                        inputs: [Canvas: {size: [256, 256]}]
tracks:
  - [{operator: offscreen, start: 0, end: 10}]
  - [{operator: particles, start: 0, end: 10}]
  - [{operator: window, start: 0, end: 10}]
  - [{operator: particles, start: 0, end: 10}]
  - [{operator: picture, start: 0, end: 10}]
settings: [samples, aspect, msLinear, quality]
)";

constexpr FrameContext kFrame{test::kGlTestWidth, test::kGlTestHeight};
const float kTimes[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.75f};

class TwoProjects : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::useGlTestContext()); }
  void TearDown() override {
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
  }

  // A project loaded for drawing, with its clip list and its simulations' catch-up.
  struct Playing {
    Project project;
    DynArray<Clip*> clips;
    std::unique_ptr<FrameSimulator> simulator;

    // The window as the frame at t leaves it, drawn on a cleared window (the layers do not
    // clear it themselves).
    Picture frameAt(float t) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      simulator->catchUp(t, kPlayFps);
      drawFrame(project.timeline(), kFrame, t, clips);
      glFinish();
      return test::readPixels(0, 0, kFrame.width, kFrame.height);
    }
  };

  static void load(const std::string& text, Playing& playing) {
    const CompiledProject compiled = compileProjectText(text, "two.yaml", operatorCatalog());
    ASSERT_NE(compiled.document, nullptr) << compiled.error;
    DisplaySettings settings;
    settings.screenWidth = kFrame.width;
    settings.screenHeight = kFrame.height;
    std::string error;
    ASSERT_TRUE(loadProject(compiled.bytes, settings, nullptr, playing.project, error)) << error;
    playing.clips = makeClipList(playing.project.timeline());
    playing.simulator = std::make_unique<FrameSimulator>(playing.project.timeline());
    prepareFrameState();
  }

  // The frames at kTimes, each moved by `later` seconds.
  static std::vector<Picture> alone(const std::string& text, float later = 0.0f) {
    Playing playing;
    load(text, playing);
    std::vector<Picture> pictures;
    for (float t : kTimes) pictures.push_back(playing.frameAt(t + later));
    return pictures;
  }
};

TEST_F(TwoProjects, DrawnInTurnEachGivesTheFramesItGivesAlone) {
  const std::string particles = test::particleProjectText(2);
  // At other times than the layers, so that a clock or a clip shared between the two would
  // show.
  constexpr float kLater = 0.375f;
  const std::vector<Picture> particlesAlone = alone(particles, kLater);
  const std::vector<Picture> layersAlone = alone(kLayers);
  ASSERT_FALSE(particlesAlone.front() == particlesAlone.back()) << "the particles move";
  ASSERT_FALSE(layersAlone.front() == layersAlone.back()) << "the layer fades in";

  Playing first, second;
  load(particles, first);
  load(kLayers, second);
  for (size_t i = 0; i < std::size(kTimes); ++i) {
    SCOPED_TRACE(kTimes[i]);
    EXPECT_TRUE(second.frameAt(kTimes[i]) == layersAlone[i]);
    EXPECT_TRUE(first.frameAt(kTimes[i] + kLater) == particlesAlone[i]);
  }
  // Each has its own time: setting one's leaves the other's where it was.
  const float last = kTimes[std::size(kTimes) - 1] + kLater;
  second.project.timeline().setTime(0.0f);
  EXPECT_EQ(first.project.timeline().currentTime, last);
}

TEST_F(TwoProjects, EverySharedPieceGivesEachProjectItsOwnFramesAndWarnings) {
  // Each project load is told what its own text lacks, whatever a load before was told.
  std::vector<std::string> told;
  textRasterizer().setWarningHandler([&](const std::string& message) { told.push_back(message); });
  constexpr float kLater = 0.625f;
  const std::vector<Picture> early = alone(kEverything);
  const std::vector<Picture> late = alone(kEverything, kLater);
  ASSERT_FALSE(early.front() == early.back()) << "the picture changes";
  ASSERT_EQ(told.size(), 2u) << "one line for each load";
  EXPECT_EQ(told[0], told[1]);

  Playing first, second;
  load(kEverything, first);
  load(kEverything, second);
  for (size_t i = 0; i < std::size(kTimes); ++i) {
    SCOPED_TRACE(kTimes[i]);
    EXPECT_TRUE(first.frameAt(kTimes[i]) == early[i]);
    EXPECT_TRUE(second.frameAt(kTimes[i] + kLater) == late[i]);
  }
  textRasterizer().setWarningHandler(nullptr);
  EXPECT_EQ(told.size(), 4u);
}

// The first project going away takes nothing of the second with it.
TEST_F(TwoProjects, OneGoingLeavesTheOtherDrawingAsBefore) {
  const std::vector<Picture> layersAlone = alone(kLayers);
  Playing survivor;
  load(kLayers, survivor);
  {
    Playing passing;
    load(test::particleProjectText(3), passing);
    passing.frameAt(1.0f);
    survivor.frameAt(kTimes[0]);
  }
  for (size_t i = 0; i < std::size(kTimes); ++i) {
    EXPECT_TRUE(survivor.frameAt(kTimes[i]) == layersAlone[i]) << kTimes[i];
  }
}

}  // namespace
}  // namespace halvik
