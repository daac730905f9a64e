#include "render/blur_effects.h"

#include <gtest/gtest.h>

#include "render/composition.h"
#include "render/offscreen_target.h"
#include "render_fixtures.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using test::colorNear;
using test::Image;
using test::TextureSource;

// ---- fxPS2Blur ----

struct BlurCase {
  const char* name;
  // A uniform image of this grey should come out as grey x glowFactor squared, limited to 255: 50
  // at glow 2 gives 50 x 4 = 200, while 100 at glow 2 would give 400 and stops at 255.
  uint8_t grey;
  float glowFactor;
  uint8_t expectedInterior;
};

class BlurTest : public testing::TestWithParam<BlurCase> {};

// 64 px at 1/200 per step reach 9 x 0.32 px: the interior is farther than 9 steps from
// every border.
TEST_P(BlurTest, UniformInteriorIsScaledBySquaredGlow) {
  ASSERT_TRUE(test::useGlTestContext());
  const BlurCase& c = GetParam();
  TextureSource source(test::uniformImage(64, 64, Color{c.grey, c.grey, c.grey, 255}));
  fxPS2Blur blur;
  blur.connectInput(&source);
  blur.glowFactor.setValue(c.glowFactor);
  blur.compute();

  const Image out = test::readTexture(blur.outputTexture());
  ASSERT_EQ(out.width, 64);
  const uint8_t e = c.expectedInterior;
  // The probes run from 8 to 53 on both axes. The blur reaches less than 3 px here, so none of
  // them mixes in what is sampled beyond the border.
  for (int32_t y = 8; y < 56; y += 5) {
    for (int32_t x = 8; x < 56; x += 5) {
      EXPECT_TRUE(colorNear(out.at(x, y), Color{e, e, e, 255}, 2)) << x << ", " << y;
    }
  }
}

const BlurCase kBlurCases[] = {
    {"GlowOneKeepsTheValue", 100, 1.0f, 100},
    {"GlowTwoMultipliesByFour", 50, 2.0f, 200},
    {"GlowTwoClampsAtWhite", 100, 2.0f, 255},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlurTest, testing::ValuesIn(kBlurCases), test::CaseName());

TEST(BlurSpreadTest, ReachesNineStepsToEachSide) {
  ASSERT_TRUE(test::useGlTestContext());
  // One bright column in 200: the horizontal pass spreads it over 9 columns each side
  // (step 1/200 = one texel); the vertical pass keeps a uniform column.
  TextureSource source(test::makeImage(200, 4, [](int32_t x, int32_t) {
    return x == 100 ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
  }));
  fxPS2Blur blur;
  blur.connectInput(&source);
  blur.compute();

  const Image out = test::readTexture(blur.outputTexture());
  EXPECT_GT(out.at(109, 2).r, 0);
  EXPECT_EQ(out.at(110, 2).r, 0);
  EXPECT_GT(out.at(91, 2).r, 0);
  EXPECT_EQ(out.at(90, 2).r, 0);
  // The weights have to fall off from the centre: equal weights would pass the four reach checks
  // above but give these two columns the same value.
  EXPECT_GT(out.at(100, 2).r, out.at(101, 2).r);
}

// Each compute leases the intermediate and gives it back: the next compute finds it in the
// pool, so computing again makes no GL objects.
TEST(BlurTest, IntermediateIsGivenBackAfterEachCompute) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource source(test::uniformImage(19, 17, Color{9, 9, 9, 255}));
  fxPS2Blur blur;
  blur.connectInput(&source);
  blur.compute();
  // Counted after the first compute, which may have to make its targets. An intermediate leased
  // but never returned would force a later compute to make another, and the count would grow.
  const test::GlObjectCounts objects = test::countGlObjects();
  for (int i = 0; i < 3; ++i) blur.compute();
  EXPECT_EQ(test::countGlObjects(), objects);
}

// ---- DepthOfField ----

struct DepthOfFieldCase {
  const char* name;
  int32_t samples;
};

class DepthOfFieldTest : public testing::TestWithParam<DepthOfFieldCase> {};

// Left half drawn at the focus distance, right half beyond focus + range.
TEST_P(DepthOfFieldTest, SharpAtFocusBlurredBeyondRange) {
  ASSERT_TRUE(test::useGlTestContext());
  RenderTarget sharp;
  sharp.mode.setValue(1);
  sharp.targetWidth.setValue(64);
  sharp.targetHeight.setValue(64);
  sharp.sampleCount.setValue(GetParam().samples);
  sharp.compute();
  // From here GL draws into the offscreen target, so the raw calls below fill its colour and
  // depth.
  sharp.render(FrameContext{});

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // With near 1 and sides at 1, the view at distance d spans -d to d. The quad at 10 from x = -10
  // to 0 therefore fills exactly the left half, and the one at 30 from x = 0 to 30 the right half.
  glFrustum(-1, 1, -1, 1, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(1, 0, 0, 1);
  glBegin(GL_QUADS);
  for (float z : {10.0f, 30.0f}) {
    const float x0 = z == 10.0f ? -z : 0.0f;  // left half at 10, right half at 30
    const float x1 = z == 10.0f ? 0.0f : z;
    glVertex3f(x0, -z, -z);
    glVertex3f(x1, -z, -z);
    glVertex3f(x1, z, -z);
    glVertex3f(x0, z, -z);
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  // Must come before the target is used as an input: with 4 samples the drawing still has to be
  // resolved into the textures that are sampled.
  sharp.finishDrawing();

  TextureSource blurred(test::uniformImage(64, 64, Color{0, 255, 0, 255}));
  DepthOfField dof;
  dof.connectInput(&sharp);
  dof.connectInput(&blurred);
  // The same planes as in glFrustum above. Under them distance 10 is stored as depth 0.909 and
  // distance 30 as 0.976, so depth values mean nothing without this pair.
  dof.nearFar.setValue({1, 100});
  dof.compute();

  const Image out = test::readTexture(dof.outputTexture());
  ASSERT_EQ(out.width, 64);
  // Column 16 is the middle of the near half and keeps the red of the first input; column 48 is
  // the middle of the far half and shows the green of the second.
  EXPECT_TRUE(colorNear(out.at(16, 32), Color{255, 0, 0, 255}, 3));
  EXPECT_TRUE(colorNear(out.at(48, 32), Color{0, 255, 0, 255}, 1));
  test::useGlTestContext();
}

const DepthOfFieldCase kDepthOfFieldCases[] = {
    {"SingleSampled", 0},
    {"Multisampled", 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, DepthOfFieldTest, testing::ValuesIn(kDepthOfFieldCases),
                         test::CaseName());

TEST(DepthOfFieldMissingDepthTest, WithoutDepthTheWholeImageIsBlurred) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource sharp(test::uniformImage(16, 16, Color{255, 0, 0, 255}));
  TextureSource blurred(test::uniformImage(16, 16, Color{0, 0, 255, 255}));
  DepthOfField dof;
  dof.connectInput(&sharp);
  dof.connectInput(&blurred);
  dof.compute();
  EXPECT_TRUE(colorNear(test::readTexture(dof.outputTexture()).at(8, 8), Color{0, 0, 255, 255}));
}

// ---- fxResize ----

TEST(ResizeTest, DrawsAndReportsTheRequestedSize) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource source(test::uniformImage(512, 512, Color{40, 80, 120, 255}));
  fxResize resize;
  resize.connectInput(&source);
  resize.resizeWidth.setValue(256);
  resize.resizeHeight.setValue(128);
  resize.compute();

  EXPECT_EQ(resize.outputSize().x, 256);
  EXPECT_EQ(resize.outputSize().y, 128);
  ASSERT_NE(resize.target, nullptr);
  const Image out = test::readTexture(resize.outputTexture());
  EXPECT_EQ(out.width, 256);
  EXPECT_EQ(out.height, 128);
  EXPECT_TRUE(colorNear(out.at(100, 60), Color{40, 80, 120, 255}));

  resize.resizeWidth.setValue(128);
  resize.compute();
  EXPECT_EQ(test::readTexture(resize.outputTexture()).width, 128);
  EXPECT_EQ(test::readTexture(resize.outputTexture()).height, 128);

  // The target of the old size went back to the pool: going back and forth between the two
  // sizes finds them there and makes no GL objects.
  const test::GlObjectCounts objects = test::countGlObjects();
  // The last compute above left a width of 128, so starting with 256 makes every round a real
  // change of size.
  for (int32_t width : {256, 128, 256, 128}) {
    resize.resizeWidth.setValue(width);
    resize.compute();
    EXPECT_EQ(test::readTexture(resize.outputTexture()).width, width);
  }
  EXPECT_EQ(test::countGlObjects(), objects);
}

// ---- fxGaussianBlur ----

struct GaussianCase {
  const char* name;
  uint8_t grey;
  float radius, glow;
  uint8_t expectedInterior;
};

class GaussianBlurTest : public testing::TestWithParam<GaussianCase> {};

// The weights add up to one: a uniform interior keeps its value, scaled once by glow.
TEST_P(GaussianBlurTest, UniformInteriorIsScaledByGlowOnce) {
  ASSERT_TRUE(test::useGlTestContext());
  const GaussianCase& c = GetParam();
  TextureSource source(test::uniformImage(64, 64, Color{c.grey, c.grey, c.grey, 255}));
  fxGaussianBlur blur;
  blur.connectInput(&source);
  blur.radius.setValue(c.radius);
  blur.glow.setValue(c.glow);
  blur.compute();
  const Image out = test::readTexture(blur.outputTexture());
  ASSERT_EQ(out.width, 64);
  const uint8_t e = c.expectedInterior;
  for (int32_t y = 16; y < 48; y += 5) {
    for (int32_t x = 16; x < 48; x += 5) {
      EXPECT_TRUE(colorNear(out.at(x, y), Color{e, e, e, 255}, 2)) << x << ", " << y;
    }
  }
}

const GaussianCase kGaussianCases[] = {
    {"GlowOneKeepsTheValue", 100, 8.0f, 1.0f, 100},
    {"GlowTwoDoublesOnce", 60, 8.0f, 2.0f, 120},
    {"RadiusZeroCopies", 90, 0.0f, 1.0f, 90},
};

INSTANTIATE_TEST_SUITE_P(Cases, GaussianBlurTest, testing::ValuesIn(kGaussianCases),
                         test::CaseName());

// One bright column, blurred 20 pixels: every column out to the radius is lit and each is
// darker than the one nearer the middle (no stripes: no unlit column between taps, as
// fxPS2Blur leaves with taps more than a texel apart); beyond the radius nothing.
TEST(GaussianBlurSpreadTest, IsSmoothOutToTheRadius) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource source(test::makeImage(200, 4, [](int32_t x, int32_t) {
    return x == 100 ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
  }));
  fxGaussianBlur blur;
  blur.connectInput(&source);
  blur.radius.setValue(20.0f);
  blur.compute();
  const Image out = test::readTexture(blur.outputTexture());
  for (int32_t i = 1; i <= 12; ++i) {  // past 12 the 8-bit value may round to 0
    EXPECT_GT(out.at(100 + i, 2).r, 0) << i;
    EXPECT_GT(out.at(100 - i, 2).r, 0) << -i;
    EXPECT_LE(out.at(100 + i, 2).r, out.at(100 + i - 1, 2).r) << i;
    EXPECT_EQ(out.at(100 + i, 2).r, out.at(100 - i, 2).r) << "symmetric at " << i;
  }
  EXPECT_EQ(out.at(121, 2).r, 0);
  EXPECT_EQ(out.at(79, 2).r, 0);
}

}  // namespace
}  // namespace halvik
