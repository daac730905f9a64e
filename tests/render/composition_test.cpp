#include "render/composition.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "graph/timeline.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"
#include "render_fixtures.h"
#include "scene/scene_operator.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

constexpr FrameContext kFrame{};

using test::colorNear;
using test::Image;
using test::TextureSource;

// ---- SceneToRender ----

class RecordingScene : public SceneOperator {
 public:
  int32_t typeId() const override { return 9002; }
  // Records both values before changing uvSet, so the second entry tells whether the second pass
  // received the same context or a fresh one.
  void render(RenderContext& context) override {
    passes.push_back(context.pass);
    uvSets.push_back(context.uvSet);
    context.uvSet = 1;  // what a texture-coordinate switch below might leave
  }
  std::vector<int32_t> passes;
  std::vector<int32_t> uvSets;
};

TEST(SceneToRenderTest, RendersTheSceneTwiceLightPassThenDrawPass) {
  RecordingScene scene;
  SceneToRender op;
  op.connectInput(&scene);
  op.render(kFrame);
  // Pass 0 is the light pass and pass 1 the draw pass.
  EXPECT_EQ(scene.passes, (std::vector<int32_t>{0, 1}));
  // The draw pass gets the context as the light pass left it.
  EXPECT_EQ(scene.uvSets, (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(op.isDirty());
}

// Covers three kinds of wrong wiring: no input, two valid inputs where one is expected, and a
// single input that is not a scene.
TEST(SceneToRenderTest, WrongWiringDrawsNothing) {
  SceneToRender none;
  none.render(kFrame);
  RecordingScene a, b;
  SceneToRender two;
  two.connectInput(&a);
  two.connectInput(&b);
  two.render(kFrame);
  EXPECT_TRUE(a.passes.empty());
  FloatOperator notAScene;
  SceneToRender wrong;
  wrong.connectInput(&notAScene);
  wrong.render(kFrame);  // must not crash
}

// ---- BitmapToRender ----

// A bitmap whose first row is red and the rest blue.
class StripeBitmap : public BitmapOperator {
 public:
  StripeBitmap(int32_t w, int32_t h) : BitmapOperator(w, h) {}
  int32_t typeId() const override { return 9003; }
  void compute() override {
    PixelBuffer& b = pixels();
    for (int32_t y = 0; y < b.height; ++y) {
      for (int32_t x = 0; x < b.width; ++x) {
        b.row(y)[x] = y == 0 ? firstRow : Color{0, 0, 255, 255};
      }
    }
    markClean();
  }
  // A plain field: a new colour reaches the pixels only with the next compute.
  Color firstRow{255, 0, 0, 255};
};

TEST(BitmapToRenderTest, FirstRowLandsAtTopOfTheTexture) {
  ASSERT_TRUE(test::useGlTestContext());
  StripeBitmap bitmap(8, 4);
  BitmapToRender op;
  op.connectInput(&bitmap);
  op.compute();
  EXPECT_EQ(op.outputSize().x, 8);
  EXPECT_EQ(op.outputSize().y, 4);
  const Image out = test::readTexture(op.outputTexture());
  // Bitmap rows run downwards while GL rows run upwards, so bitmap row 0 of 4 is found at row 3.
  EXPECT_EQ(out.at(3, 3), (Color{255, 0, 0, 255}));  // GL's last row: t = 1
  EXPECT_EQ(out.at(3, 0), (Color{0, 0, 255, 255}));

  // A changed bitmap is uploaded again into the same texture.
  const uint32_t texture = op.outputTexture();
  bitmap.firstRow = Color{0, 255, 0, 255};
  // Assigning firstRow marks nothing as changed, so the bitmap and the operator that reads it are
  // both invalidated by hand.
  bitmap.invalidate();
  op.invalidate();
  op.compute();
  // Users of the texture may hold on to its name, as a new upload does not replace it.
  EXPECT_EQ(op.outputTexture(), texture);
  const Image again = test::readTexture(texture);
  EXPECT_EQ(again.at(0, again.height - 1), (Color{0, 255, 0, 255}));
}

struct FilterCase {
  const char* name;
  int32_t buildMipmaps;
  int32_t textureFilter;
  GLint expectedMin;
  GLint expectedMag;
};

class BitmapToRenderFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(BitmapToRenderFilterTest, SetsFilters) {
  ASSERT_TRUE(test::useGlTestContext());
  const FilterCase& c = GetParam();
  StripeBitmap bitmap(16, 16);
  BitmapToRender op;
  op.connectInput(&bitmap);
  op.buildMipmaps.setValue(c.buildMipmaps);
  op.textureFilter.setValue(c.textureFilter);
  // Clears older errors, so that the check after compute speaks only of that call.
  while (glGetError() != GL_NO_ERROR) {
  }
  op.compute();
  // GL accepts mipmap filters for minification only and answers GL_INVALID_ENUM when one is set
  // for magnification, so a filter passed to both would be caught here.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Filters belong to the texture object, so binding it is enough to read back what compute set.
  glBindTexture(GL_TEXTURE_2D, op.outputTexture());
  GLint minFilter = 0, magFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(minFilter, c.expectedMin);
  EXPECT_EQ(magFilter, c.expectedMag);
}

const FilterCase kFilterCases[] = {
    {"MipmapsKeepLinearMagnification", 1, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
    {"NoMipmapsUseTextureFilter", 0, GL_NEAREST, GL_NEAREST, GL_NEAREST},
    {"NoMipmapsDefaultLinear", 0, GL_LINEAR, GL_LINEAR, GL_LINEAR},
};

INSTANTIATE_TEST_SUITE_P(Cases, BitmapToRenderFilterTest, testing::ValuesIn(kFilterCases),
                         test::CaseName());

TEST(BitmapToRenderTest, WithoutBitmapDropsTextureAndReportsZeroSize) {
  ASSERT_TRUE(test::useGlTestContext());
  StripeBitmap bitmap(8, 8);
  BitmapToRender op;
  op.connectInput(&bitmap);
  op.compute();
  EXPECT_NE(op.outputTexture(), 0u);
  op.inputs.removeAt(0);
  op.invalidate();
  op.compute();
  EXPECT_EQ(op.outputTexture(), 0u);
  EXPECT_EQ(op.outputSize().x, 0);
  // Without a bitmap the operator stays dirty, unlike fxContrast, which marks itself clean when
  // its input count is wrong.
  EXPECT_TRUE(op.isDirty());

  FloatOperator notABitmap;
  BitmapToRender wrong;
  wrong.connectInput(&notABitmap);
  wrong.compute();
  EXPECT_EQ(wrong.outputTexture(), 0u);
}

// ---- Layer2D ----

struct LayerCase {
  const char* name;
  // Starts from a layer with default parameters and changes only what the case is about.
  std::function<void(Layer2D&)> setup;
  struct Probe {
    // Window pixels. The cases assume a 256 x 256 viewport, so a position p between -1 and 1 lies
    // at 128 + 128 x p: 0.5 is pixel 192 and -0.5 is pixel 64.
    int x, y;
    Color expected;
  };
  std::vector<Probe> probes;
};

class Layer2DTest : public testing::TestWithParam<LayerCase> {};

constexpr Color kWhite{255, 255, 255, 255};
// Alpha is 0, not 255: this is the clear colour, so it stands for pixels that no layer has
// touched.
constexpr Color kBlack{0, 0, 0, 0};

TEST_P(Layer2DTest, PlacesTheLayer) {
  ASSERT_TRUE(test::useGlTestContext());
  // The window is cleared first because blending cases depend on what lies underneath: half of
  // white over this gives 128.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  TextureSource source(test::uniformImage(4, 4, kWhite));
  Layer2D layer;
  layer.connectInput(&source);
  GetParam().setup(layer);
  layer.render(kFrame);
  for (const auto& p : GetParam().probes) {
    EXPECT_TRUE(colorNear(test::readPixel(p.x, p.y), p.expected, 2)) << p.x << ", " << p.y;
  }
}

const LayerCase kLayerCases[] = {
    {"DefaultsCoverTheViewport", [](Layer2D&) {}, {{1, 1, kWhite}, {254, 254, kWhite}}},
    {"AlphaBlendsOverTheDestination",
     [](Layer2D& l) { l.alpha.setValue(0.5f); },
     // Alpha is blended too: 0.5 x 0.5.
     {{128, 128, Color{128, 128, 128, 64}}}},
    {"ScaledThenMoved",
     [](Layer2D& l) {
       // The full-size layer spans -1 to 1. At half size it is 128 px wide, and its centre lands
       // at 1 x 0.5, pixel 192, so it covers columns 128 to 255. The probes at 126 and 130 sit on
       // either side of that left edge.
       l.scale.setValue({0.5f, 0.5f});
       l.layerPosition.setValue({1.0f, 0.0f});  // moved first, then scaled: centre x 0.5
     },
     {{192, 128, kWhite}, {64, 128, kBlack}, {128 + 2, 128, kWhite}, {128 - 2, 128, kBlack}}},
    {"RotationTurnsAboutMinusPivot",
     [](Layer2D& l) {
       // A quarter of the size leaves a 64 px square. Around its turned centre at pixel (64, 192)
       // it covers 32 to 96 across and 160 to 224 up, so the middle of the window stays empty.
       l.scale.setValue({0.25f, 0.25f});
       l.pivot.setValue({0.5f, 0.0f});
       l.rotation.setValue(90.0f);
     },
     // The centre (0, 0) turns about (-0.5, 0) to (-0.5, 0.5).
     {{64, 192, kWhite}, {192, 64, kBlack}, {128, 128, kBlack}}},
    {"AdditiveBlend",
     [](Layer2D& l) {
       l.sourceBlend.setValue(GL_ONE);
       l.destinationBlend.setValue(GL_ONE);
       // With GL_ONE as source factor alpha no longer dims the colour, which stays at 255; only
       // the alpha channel shows it, 0.25 x 255 = 64.
       l.alpha.setValue(0.25f);
     },
     {{10, 10, Color{255, 255, 255, 64}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Layer2DTest, testing::ValuesIn(kLayerCases), test::CaseName());

TEST(Layer2DWiringTest, InputOfAnotherClassDrawsNothing) {
  ASSERT_TRUE(test::useGlTestContext());
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  FloatOperator notARenderOperator;
  Layer2D layer;
  layer.connectInput(&notARenderOperator);
  layer.render(kFrame);
  EXPECT_EQ(test::readPixel(128, 128), kBlack);
}

// ---- RenderTarget ----

GLint magnificationFilter(uint32_t texture) {
  GLint filter = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  glBindTexture(GL_TEXTURE_2D, 0);
  return filter;
}

class RenderTargetTest : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running without a context.
  void SetUp() override { ASSERT_TRUE(test::useGlTestContext()); }
  // A test may end with an offscreen target still current, so the test context is asked for again.
  void TearDown() override { test::useGlTestContext(); }

  // The operators of one test share a world, as those of one project do: its target pool
  // and its current render target.
  template <class... Ops>
  void join(Ops&... ops) {
    (ops.setWorld(&world_), ...);
  }
  RenderTarget* current() { return world_.part<RenderWorld>().currentTarget; }

  // As a fixture member it outlives the operators, which are locals of the test bodies.
  ProjectWorld world_;
  // Differs from the size of every target below, so the viewport tells whether the window or an
  // offscreen target is in charge.
  const FrameContext frame_{200, 100};
};

TEST_F(RenderTargetTest, OffscreenThenWindowResolvesTheFirstAndLayersDrawOnTheWindow) {
  RenderTarget offscreen;
  join(offscreen);
  offscreen.mode.setValue(1);
  offscreen.targetWidth.setValue(48);
  offscreen.targetHeight.setValue(40);
  offscreen.sampleCount.setValue(4);
  offscreen.compute();
  offscreen.render(frame_);
  EXPECT_EQ(current(), &offscreen);
  ASSERT_NE(offscreen.outputTexture(), 0u);
  EXPECT_EQ(test::readTexture(offscreen.outputTexture()).width, 48);
  EXPECT_NE(offscreen.outputDepthTexture(), 0u);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 48);
  // Only the offscreen target turns red. The clear colour is reset right after, or the later clear
  // of the window would be red too and hide whether the layer drew.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);

  RenderTarget window;  // mode 0

  join(window);
  // Rendering the next target finishes the previous one: the four samples a pixel are resolved
  // here, which is why the red can be read from the texture below.
  window.render(frame_);
  EXPECT_EQ(current(), &window);
  EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
  EXPECT_TRUE(
      colorNear(test::readTexture(offscreen.outputTexture()).at(10, 10), Color{255, 0, 0, 255}));
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);

  // A layer after the window target draws on the window with the frame's viewport.
  glViewport(0, 0, 10, 10);
  // The viewport does not limit glClear, so the whole window is cleared. The 10 x 10 viewport just
  // set is wrong on purpose: the layer has to replace it.
  glClear(GL_COLOR_BUFFER_BIT);
  Layer2D layer;
  join(layer);
  layer.connectInput(&offscreen);
  layer.render(frame_);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 200);
  EXPECT_EQ(viewport[3], 100);
  EXPECT_TRUE(colorNear(test::readPixel(150, 50), Color{255, 0, 0, 255}));
  // Column 220 lies outside the 200 px wide viewport and must keep the clear colour.
  EXPECT_EQ(test::readPixel(220, 50), kBlack);
  offscreen.sampleCount.setValue(0);
  offscreen.compute();
}

// The sample count reaches the target: four samples a pixel blend a slanted edge, one draws it
// hard.
TEST_F(RenderTargetTest, SampleCountDecidesWhetherEdgesAreBlended) {
  // Without driver support a request for 4 samples also gives hard edges, so the expectation below
  // depends on this as well as on the count.
  const bool multisampled = gl::multisampleTargets();
  for (int32_t samples : {0, 4}) {
    RenderTarget offscreen;
    join(offscreen);
    offscreen.mode.setValue(1);
    offscreen.targetWidth.setValue(40);
    offscreen.targetHeight.setValue(30);
    offscreen.sampleCount.setValue(samples);
    offscreen.compute();
    offscreen.render(frame_);
    test::drawSlantedTriangle();
    RenderTarget window;
    join(window);
    window.render(frame_);  // finishes the offscreen target
    const int blended = test::blendedPixels(test::readTexture(offscreen.outputTexture()));
    EXPECT_EQ(blended > 0, samples > 0 && multisampled) << samples << " samples";
  }
}

TEST_F(RenderTargetTest, RenderedTwiceFinishesItselfFirst) {
  // An optional feature of the GL driver, not a package: a driver may lack it (Mesa has it).
  if (!gl::multisampleTargets()) GTEST_SKIP() << "no multisampled targets here";
  RenderTarget offscreen;
  join(offscreen);
  offscreen.mode.setValue(1);
  offscreen.targetWidth.setValue(24);
  offscreen.targetHeight.setValue(20);
  offscreen.sampleCount.setValue(4);
  offscreen.compute();
  offscreen.render(frame_);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  // The target is already current, so there is no other target whose rendering would finish it. It
  // has to resolve the green image itself before starting again, or the texture would not show it.
  offscreen.render(frame_);
  EXPECT_TRUE(
      colorNear(test::readTexture(offscreen.outputTexture()).at(3, 3), Color{0, 255, 0, 255}));
  offscreen.sampleCount.setValue(0);
  offscreen.compute();
}

TEST_F(RenderTargetTest, SizeChangeLeasesANewTargetAndSamplingFollowsTheParameters) {
  RenderTarget offscreen;
  join(offscreen);
  offscreen.mode.setValue(1);
  offscreen.targetWidth.setValue(30);
  offscreen.targetHeight.setValue(26);
  offscreen.compute();
  offscreen.render(frame_);
  // Kept to recognise the first target when it comes back from the pool.
  const uint32_t firstTexture = offscreen.outputTexture();
  // One pixel more is enough: a target is reused only for exactly its own size.
  offscreen.targetWidth.setValue(31);
  offscreen.compute();
  offscreen.render(frame_);
  EXPECT_EQ(test::readTexture(offscreen.outputTexture()).width, 31);
  EXPECT_EQ(offscreen.outputSize().x, 31);

  // The 30 x 26 target went back to the pool: another target of that size gets it.
  RenderTarget other;
  join(other);
  other.mode.setValue(1);
  other.targetWidth.setValue(30);
  other.targetHeight.setValue(26);
  other.compute();
  other.render(frame_);
  EXPECT_EQ(other.outputTexture(), firstTexture);

  // Multisampled targets are resolved into textures filtered as the parameter says.
  offscreen.sampleCount.setValue(4);
  offscreen.linearTextures.setValue(0);
  // No render follows: compute alone has to bring the filter up to date, both here and after the
  // switch back to linear.
  offscreen.compute();
  EXPECT_EQ(magnificationFilter(offscreen.outputTexture()), GL_NEAREST);
  offscreen.linearTextures.setValue(1);
  offscreen.compute();
  EXPECT_EQ(magnificationFilter(offscreen.outputTexture()), GL_LINEAR);
  offscreen.sampleCount.setValue(0);
  offscreen.compute();
}

}  // namespace
}  // namespace halvik
