// FittedLayer2D: the box it gives an image of one shape in a frame of another (a table of
// plain cases), and the pixels it draws on a square frame.
#include "render/fitted_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "graph/project_world.h"
#include "render_fixtures.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

// One call of box(): the image and frame sizes are in pixels, while the expected centre and half
// sizes are fractions of half the frame, so a half width of 1 spans it from edge to edge.
struct BoxCase {
  const char* name;
  // Runs on a freshly made layer, so a case with an empty function tests the default settings.
  std::function<void(FittedLayer2D&)> setup;
  Int2 image, framePixels;
  // Width over height as the viewer sees the frame. It is given apart from framePixels because
  // pixels need not look square.
  double seenAspect;
  FittedLayer2D::Box expected;
};

// With the default fit a 64x64 image in a 16:9 frame takes the full height, half height 1, and so
// a half width of 1 / (16/9) = 9/16. Fill swaps the roles: half width 1 gives half height 16/9,
// which reaches past the frame.
const BoxCase kBoxCases[] = {
    {"SquareFitsAWideFrameByItsHeight",
     [](FittedLayer2D&) {},
     {64, 64},
     {1920, 1080},
     16.0 / 9,
     {0, 0, 9.0f / 16, 1}},
    {"WideTextFitsANarrowFrameByItsWidth",
     [](FittedLayer2D&) {},
     {512, 128},
     {800, 600},
     4.0 / 3,
     {0, 0, 1, (4.0f / 3) / 4}},
    {"FillCoversTheFrame",
     [](FittedLayer2D& l) { l.fit.setValue(1); },
     {64, 64},
     {1920, 1080},
     16.0 / 9,
     {0, 0, 1, 16.0f / 9}},
    {"ExtentShrinksTheBox",
     [](FittedLayer2D& l) { l.extent.setValue(0.5f); },
     {64, 64},
     {1920, 1080},
     16.0 / 9,
     {0, 0, 0.5f * 9 / 16, 0.5f}},
    {"AlignPutsItAgainstAnEdge",
     [](FittedLayer2D& l) {
       // A half size of 0.5 leaves 0.5 free on each side, so an align of 1 and -1 moves the centre
       // to 0.5 and -0.5, where the box just touches the edges.
       l.extent.setValue(0.5f);
       l.align.setValue({1, -1});
     },
     {64, 64},
     {1000, 1000},
     1.0,
     {0.5f, -0.5f, 0.5f, 0.5f}},
    {"PixelsOfTheImageItself",
     [](FittedLayer2D& l) { l.fit.setValue(2); },
     {200, 100},
     {1000, 500},
     2.0,
     {0, 0, 0.2f, 0.2f}},
    {"PixelWidthKeepsTheShape",
     [](FittedLayer2D& l) {
       // The height of 0 follows from the image's 2:1 shape: 400 wide gives 200 high, and 400/1000
       // and 200/500 are both 0.4.
       l.fit.setValue(2);
       l.size.setValue({400, 0});
     },
     {200, 100},
     {1000, 500},
     2.0,
     {0, 0, 0.4f, 0.4f}},
    // A 4:3 frame of 1280x720 pixels (each pixel seen 4/3 / 16/9 = 0.75 as wide as tall): a
    // square image of 300 pixels' height needs 400 pixels' width to look square.
    {"PixelsOfAStretchedFrame",
     [](FittedLayer2D& l) {
       l.fit.setValue(2);
       l.size.setValue({0, 300});
     },
     {10, 10},
     {1280, 720},
     4.0 / 3,
     {0, 0, 400.0f / 1280, 300.0f / 720}},
    {"AnImageWithoutSizeCoversTheFrame",
     [](FittedLayer2D&) {},
     {0, 0},
     {100, 100},
     1.0,
     {0, 0, 1, 1}},
};

class FittedLayerBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(FittedLayerBoxTest, KeepsTheImagesShape) {
  const BoxCase& c = GetParam();
  FittedLayer2D layer;
  c.setup(layer);
  const FittedLayer2D::Box b = layer.box(c.image, c.framePixels, c.seenAspect);
  EXPECT_NEAR(b.centreX, c.expected.centreX, 1e-6f);
  EXPECT_NEAR(b.centreY, c.expected.centreY, 1e-6f);
  EXPECT_NEAR(b.halfWidth, c.expected.halfWidth, 1e-6f);
  EXPECT_NEAR(b.halfHeight, c.expected.halfHeight, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, FittedLayerBoxTest, testing::ValuesIn(kBoxCases), test::CaseName());

constexpr Color kWhite{255, 255, 255, 255};
// Equal to the clear colour of the draw test, so a probe expecting it checks that the layer left
// that pixel alone.
constexpr Color kBlack{0, 0, 0, 0};

struct DrawCase {
  const char* name;
  Int2 image;
  float seenAspect;  // of the frame as the viewer sees it
  std::function<void(FittedLayer2D&)> setup;
  struct Probe {
    int x, y;
    Color expected;
  };
  std::vector<Probe> probes;
};

class FittedLayerDrawTest : public testing::TestWithParam<DrawCase> {};

TEST_P(FittedLayerDrawTest, DrawsItsBox) {
  ASSERT_TRUE(test::useGlTestContext());
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  test::TextureSource source(test::uniformImage(GetParam().image.x, GetParam().image.y, kWhite));
  ProjectWorld world;
  // Here the seen aspect comes from the world instead of an argument, so it has to be set before
  // render.
  world.displayAspect = GetParam().seenAspect;
  FittedLayer2D layer;
  layer.setWorld(&world);
  layer.connectInput(&source);
  GetParam().setup(layer);
  layer.render(FrameContext{256, 256});
  // Probes are pixels of the 256x256 frame and stay a few pixels off the box edges, so rounding at
  // an edge cannot decide a result.
  for (const auto& p : GetParam().probes) {
    EXPECT_TRUE(test::colorNear(test::readPixel(p.x, p.y), p.expected, 2)) << p.x << ", " << p.y;
  }
}

// A 2:1 image fitted to the square frame is 256x128 and covers rows 64 to 192: row 70 is white,
// rows 60 and 196 are not. Turned by 90 degrees it covers columns 64 to 192 instead.
const DrawCase kDrawCases[] = {
    {"WideImageFitsBetweenBars",
     {4, 2},
     1.0f,
     [](FittedLayer2D&) {},
     {{128, 128, kWhite}, {2, 70, kWhite}, {128, 60, kBlack}, {128, 196, kBlack}}},
    {"WideImageFillsAll",
     {4, 2},
     1.0f,
     [](FittedLayer2D& l) { l.fit.setValue(1); },
     {{1, 1, kWhite}, {254, 254, kWhite}}},
    {"PixelSize",
     {4, 2},
     1.0f,
     [](FittedLayer2D& l) {
       // 64 wide gives 32 high, centred on 128: columns 96 to 160 and rows 112 to 144. The probes
       // at 156, 140 lie inside, those at column 164 and row 148 outside.
       l.fit.setValue(2);
       l.size.setValue({64, 0});
     },
     {{128 + 28, 128 + 12, kWhite}, {128 + 36, 128, kBlack}, {128, 128 + 20, kBlack}}},
    {"AlignedToTheRightBottomCorner",
     {2, 2},
     1.0f,
     [](FittedLayer2D& l) {
       // The box is 128 pixels square and fills columns 128 to 256 and rows 0 to 128, so just one
       // of the three probed quarters is white.
       l.extent.setValue(0.5f);
       l.align.setValue({1, -1});
     },
     {{200, 60, kWhite}, {60, 200, kBlack}, {60, 60, kBlack}}},
    // The viewer sees the square frame twice as wide as tall: a square image takes half
    // its width.
    {"SquareInAFrameSeenWide",
     {2, 2},
     2.0f,
     [](FittedLayer2D&) {},
     {{128, 128, kWhite}, {60, 128, kBlack}, {196, 128, kBlack}, {128, 2, kWhite}}},
    {"QuarterTurnStandsItUp",
     {4, 2},
     1.0f,
     [](FittedLayer2D& l) { l.rotation.setValue(90.0f); },
     {{128, 20, kWhite}, {20, 128, kBlack}, {236, 128, kBlack}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FittedLayerDrawTest, testing::ValuesIn(kDrawCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
