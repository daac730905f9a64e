// A frame fitted into a drawable area of other proportions: the rectangle (bars on the right
// sides, centred, whole pixels), and the main loop drawing the frame there with black bars
// when it keeps the proportions (fullscreen on a display without the chosen mode).
#include "app/frame_fit.h"

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "scripted_surface.h"
#include "stand_in_render.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

struct FitCase {
  const char* name;
  SurfaceSize frame;
  SurfaceSize area;
  FrameRect expected;
};

class FitFrame : public testing::TestWithParam<FitCase> {};

TEST_P(FitFrame, IsTheLargestCentredRectangleOfTheFramesProportions) {
  EXPECT_EQ(fitFrame(GetParam().frame, GetParam().area), GetParam().expected);
}

const FitCase kFitCases[] = {
    {"FourToThreeOnSixteenToNineHasBarsLeftAndRight", {1024, 768}, {1280, 720}, {160, 0, 960, 720}},
    {"SixteenToNineOnFourToThreeHasBarsAboveAndBelow",
     {1920, 1080},
     {1024, 768},
     {0, 96, 1024, 576}},
    {"TheSameProportionsFillTheArea", {1024, 768}, {1600, 1200}, {0, 0, 1600, 1200}},
    {"LargerThanTheAreaIsScaledDown", {1024, 768}, {800, 600}, {0, 0, 800, 600}},
    {"AnOddRemainderGivesTheRightBarOneMore", {4, 3}, {1001, 600}, {100, 0, 800, 600}},
    {"FiveToFourOnSixteenToTen", {1280, 1024}, {1680, 1050}, {183, 0, 1313, 1050}},
    {"AnEmptyFrameFitsNowhere", {0, 768}, {1280, 720}, {0, 0, 0, 0}},
    {"AnEmptyAreaHoldsNothing", {1024, 768}, {1280, 0}, {0, 0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Cases, FitFrame, testing::ValuesIn(kFitCases), test::CaseName());

// Draws the frame as the demo's window targets do (a viewport of the frame's size at the
// bottom left): its lower half red, its upper half blue.
class TwoHalves : public test::StandInRender {
 public:
  void render(const FrameContext& frame) override {
    glViewport(0, 0, frame.width, frame.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, frame.width, frame.height / 2);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, frame.height / 2, frame.width, frame.height - frame.height / 2);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};

// A clock that stands at one position and plays.
class StandingClock : public MusicClock {
 public:
  void start() override {}
  bool isPlaying() override { return true; }
  double playPosition() override { return 1.0; }
  double length() const override { return 10.0; }
  void pause() override {}
  void resume() override {}
  bool isPaused() const override { return false; }
  void seek(double) override {}
};

class FittedLoop : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::useGlTestContext()); }
  void TearDown() override {
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
  }

  // One step of a loop over the two halves with a 2:1 frame on the 256x256 test surface.
  FrameContext stepOnce(bool keepProportions) {
    auto track = std::make_unique<Track>();
    track->append(std::make_unique<Clip>(&halves_, 0.0f, 5.0f, 0.0f, 1.0f));
    project_.timeline().tracks.append(std::move(track));
    StandingClock clock;
    test::ScriptedSurface surface;
    MainLoopOptions options;
    options.frame = FrameContext{200, 100};
    options.keepProportions = keepProportions;
    MainLoop loop(clock, surface, options);
    loop.setProject(project_, nullptr);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);  // green: whatever the loop leaves unpainted
    glClear(GL_COLOR_BUFFER_BIT);
    loop.start();
    EXPECT_TRUE(loop.step(MainLoop::Clock::now()));
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return loop.frame();
  }

  TwoHalves halves_;
  Project project_;
};

TEST_F(FittedLoop, KeepingTheProportionsDrawsTheFrameCentredBetweenBlackBars) {
  const FrameContext frame = stepOnce(true);
  EXPECT_EQ(frame.width, 256);
  EXPECT_EQ(frame.height, 128);
  const Color black{0, 0, 0, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  for (const int y : {0, 63, 192, 255}) EXPECT_EQ(test::readPixel(128, y), black) << y;
  for (const int y : {64, 127}) EXPECT_EQ(test::readPixel(128, y), red) << y;
  for (const int y : {128, 191}) EXPECT_EQ(test::readPixel(128, y), blue) << y;
  for (const int x : {0, 255}) EXPECT_EQ(test::readPixel(x, 100), red) << x;
}

TEST_F(FittedLoop, WithoutKeepingThemTheFrameStaysTheChosenSizeOnTheFirstDrawable) {
  const FrameContext frame = stepOnce(false);
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.height, 100);
  EXPECT_EQ(test::readPixel(100, 25), (Color{255, 0, 0, 255}));
  EXPECT_EQ(test::readPixel(100, 75), (Color{0, 0, 255, 255}));
  EXPECT_EQ(test::readPixel(100, 200), (Color{0, 255, 0, 255})) << "nothing painted outside";
}

}  // namespace
}  // namespace halvik
