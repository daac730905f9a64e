// The loading screen: the plain bar of a stream without a loading graph, and the loading
// graph driven by the progress.
#include "app/loading_screen.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "platform/gl.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "stand_in_render.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

constexpr int kSize = test::kGlTestWidth;  // the test surface is square
constexpr int kMiddleRow = kSize / 2;

// Pixel column of a horizontal coordinate in -1 .. 1.
int column(double x) {
  return int((x + 1.0) * 0.5 * kSize);
}

class LoadingScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    // The loading screen runs before the main loop turns culling on (the bar is wound
    // clockwise); other tests share this context.
    glDisable(GL_CULL_FACE);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);  // the frame must clear this away
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  }

  const FrameContext frame_{kSize, kSize};
};

struct BarCase {
  const char* name;
  float progress;
  double barEnd;     // right end of the bar in -1 .. 1
  uint8_t expected;  // grey level of the bar
};

class LoadingBar : public LoadingScreenTest, public testing::WithParamInterface<BarCase> {};

TEST_P(LoadingBar, SpansFromTheLeftEdgeToTheProgressInItsBrightness) {
  const BarCase& c = GetParam();
  drawLoadingFrame(frame_, c.progress, nullptr, DynArray<FloatOperator*>());
  const std::vector<Color> row = test::readPixels(0, kMiddleRow, kSize, 1);
  const int left = column(-0.8);
  const int right = column(c.barEnd);
  for (int x = 0; x < kSize; ++x) {
    // Skip the pixels on the edges, where coverage decides.
    if (std::abs(x - left) <= 1 || std::abs(x - right) <= 1) continue;
    const bool inside = x > left && x < right;
    const uint8_t grey = inside ? c.expected : 0;
    ASSERT_NEAR(row[size_t(x)].r, grey, 1) << "x = " << x;
    ASSERT_EQ(row[size_t(x)].r, row[size_t(x)].g);
    ASSERT_EQ(row[size_t(x)].r, row[size_t(x)].b);
  }
  // The bar is 0.1 high around the middle: 12.8 rows here.
  EXPECT_EQ(test::readPixel(column(-0.5), kMiddleRow + 10).r, 0);
  EXPECT_EQ(test::readPixel(column(-0.5), kMiddleRow - 10).r, 0);
  if (right > column(-0.5)) {
    EXPECT_NEAR(test::readPixel(column(-0.5), kMiddleRow + 5).r, c.expected, 1);
  }
}

const BarCase kBarCases[] = {
    {"HalfWayIsWhiteToTheMiddle", 0.5f, 0.0, 255},
    {"AtNinetyPercentHalfGreyTo0_64", 0.9f, 0.64, 128},
    {"DoneIsBlackAcrossTheWholeBar", 1.0f, 0.8, 0},
    {"StartIsNothing", 0.0f, -0.8, 255},
};
INSTANTIATE_TEST_SUITE_P(Cases, LoadingBar, testing::ValuesIn(kBarCases), test::CaseName());

TEST_F(LoadingScreenTest, ALoadingGraphRunsOnTheProgressAsItsTime) {
  FloatOperator first(0.0f), second(0.0f);
  DynArray<FloatOperator*> receivers;
  receivers.append(&first);
  receivers.append(&second);
  test::StandInRender graph;
  graph.brightness = &second;
  // The frame goes to the window's framebuffer whatever was bound before.
  GLuint other = 0;
  gl::glGenFramebuffers(1, &other);
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, other);

  drawLoadingFrame(frame_, 0.4f, &graph, receivers);

  EXPECT_EQ(first.storedValue, 0.4f);
  EXPECT_EQ(second.storedValue, 0.4f);
  EXPECT_EQ(graph.computes, 1);
  EXPECT_EQ(graph.renders, 1);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_NEAR(test::readPixel(10, 10).r, 102, 1);  // 0.4 x 255
  EXPECT_EQ(test::readPixel(10, 10).g, 0);
  gl::glDeleteFramebuffers(1, &other);
}

// Counts what the loading screen asks of its surface.
class CountingSurface : public RenderSurface {
 public:
  void swapBuffers() override { ++swaps; }
  void pumpMessages() override { ++pumps; }
  SurfaceSize drawableSize() const override { return {kSize, kSize}; }
  int swaps = 0;
  int pumps = 0;
};

TEST_F(LoadingScreenTest, EveryProgressReportHandlesEventsAndPresentsAFrame) {
  // A small project with a loading graph (the demo's own is checked with the demo).
  const CompiledProject small = compileProjectText(
      "loading:\n"
      "  - BitmapToRender:\n"
      "      inputs:\n"
      "        - Rect: {size: {curves: [{linear: [[0, 0], [1, 255]]}, {linear: [[0, 8]]}]},\n"
      "                 colour: [255, 255, 255, 255], inputs: [Canvas: {size: [64, 64]}]}\n"
      "main:\n"
      "  - Layer2D: {label: a, inputs: [BitmapToRender: {inputs: [Canvas: {size: [4, 4]}]}]}\n"
      "  - Layer2D: {label: b, inputs: [BitmapToRender: {inputs: [Canvas: {size: [8, 8]}]}]}\n"
      "tracks:\n"
      "  - [{operator: a, start: 0, end: 1}]\n"
      "  - [{operator: b, start: 0, end: 1}]\n",
      "small.yaml", operatorCatalog());
  ASSERT_NE(small.document, nullptr) << small.error;
  CountingSurface surface;
  LoadingScreen screen(surface, frame_);
  Project project;
  std::string error;
  ASSERT_TRUE(loadProject(small.bytes, DisplaySettings{}, &screen, project, error)) << error;
  EXPECT_GT(surface.swaps, 0);
  EXPECT_EQ(surface.pumps, surface.swaps);
}

}  // namespace
}  // namespace halvik
