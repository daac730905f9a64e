/*
 * Checks the colour and distortion effects by drawing small computed images through them and
 * comparing the result pixel by pixel. One-input effects share a single test body driven by a
 * table of factory, input function and expected function. Two-input effects get the image first
 * and the map second, with parameters chosen so that the shift is a whole number of texels. The
 * last tests cover what the effects share: how compute treats wrong wiring, which result it keeps,
 * and how targets travel through the pool of a world.
 */
#include "render/color_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "render/offscreen_target.h"
#include "render_fixtures.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using test::colorNear;
using test::Image;
using test::makeImage;
using test::TextureSource;

// Gives each pixel of an 8 x 8 image its own red and green pair, so a flipped, shifted or
// transposed result shows up. Over coordinates 0 to 7 every channel stays within a byte: red and
// green reach 210, blue falls from 200 to 60, alpha from 255 to 185. From coordinate 9 on, x * 30
// would wrap.
Color varied(int32_t x, int32_t y) {
  return Color{uint8_t(x * 30), uint8_t(y * 30), uint8_t(200 - x * 20), uint8_t(255 - y * 10)};
}

// ---- One-input colour effects: a table of input, setup and expected pixel ----

struct OneInputCase {
  const char* name;
  // A factory, not an effect: the table is filled during static initialisation, before a test has
  // made the GL context current.
  std::function<std::unique_ptr<PostEffect>()> make;
  std::function<Color(int32_t, int32_t)> input;
  // Takes the same pixel coordinates as input, so an expectation can be written in terms of the
  // source pixel.
  std::function<Color(int32_t, int32_t)> expected;
};

class OneInputEffectTest : public testing::TestWithParam<OneInputCase> {};

TEST_P(OneInputEffectTest, DrawsExpectedImage) {
  ASSERT_TRUE(test::useGlTestContext());
  const OneInputCase& c = GetParam();
  TextureSource source(makeImage(8, 8, c.input));
  std::unique_ptr<PostEffect> effect = c.make();
  effect->connectInput(&source);
  effect->compute();

  // Stops here when compute drew nothing, since texture 0 holds no image to read.
  ASSERT_NE(effect->outputTexture(), 0u);
  const Image out = test::readTexture(effect->outputTexture());
  ASSERT_EQ(out.width, 8);
  ASSERT_EQ(out.height, 8);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      EXPECT_TRUE(colorNear(out.at(x, y), c.expected(x, y))) << "at " << x << ", " << y;
    }
  }
}

const OneInputCase kOneInputCases[] = {
    {"ChannelMixerDefaultsReproduceInput", [] { return std::make_unique<ChannelMixer>(); }, varied,
     varied},
    {"ChannelMixerSwapsRedAndBlue",
     [] {
       // Each mul vector holds the weights of the input's red, green, blue and alpha for one
       // output channel, so {0, 0, 1, 0} makes the new red out of the old blue. The untouched
       // green weights keep green, and add raises it by 0.5, about 128 levels.
       auto m = std::make_unique<ChannelMixer>();
       m->mulR.setValue({0, 0, 1, 0});
       m->mulB.setValue({1, 0, 0, 0});
       m->add.setValue({0, 0.5f, 0, 0});
       return m;
     },
     varied,
     [](int32_t x, int32_t y) {
       const Color v = varied(x, y);
       // The sum is limited as the framebuffer limits it: row 4 gives 120 + 128 = 248, but row 5
       // would give 278 and ends at 255.
       return Color{v.b, uint8_t(std::min(255, v.g + 128)), v.r, v.a};
     }},
    {"ContrastDefaultsReproduceInput", [] { return std::make_unique<fxContrast>(); }, varied,
     varied},
    {"ContrastFactorThreeOnMidGreyGivesWhite",
     [] {
       // Pins a plain multiplication: 128 x 3 = 384 is clamped to white. A contrast that pivoted
       // on mid grey would leave this input almost unchanged.
       auto e = std::make_unique<fxContrast>();
       e->factor.setValue({3, 3, 3, 1});
       return e;
     },
     [](int32_t, int32_t) {
       return Color{128, 128, 128, 255};
     },
     [](int32_t, int32_t) {
       return Color{255, 255, 255, 255};
     }},
    {"ContrastOffsetPerChannel",
     [] {
       // Factor and offset act per channel: red 200 x 0.5 = 100, green 100 - 0.2 x 255 = 49, and
       // blue keeps its 30.
       auto e = std::make_unique<fxContrast>();
       e->factor.setValue({0.5f, 1, 1, 1});
       e->offset.setValue({0, -0.2f, 0, 0});
       return e;
     },
     [](int32_t, int32_t) {
       return Color{200, 100, 30, 255};
     },
     [](int32_t, int32_t) {
       return Color{100, 49, 30, 255};
     }},
    {"SobelOnUniformImageIsBlackOpaqueEverywhere",
     [] { return std::make_unique<fxDetectEdgesSobel>(); },
     [](int32_t, int32_t) {
       return Color{100, 150, 200, 90};
     },
     [](int32_t, int32_t) {
       // Alpha is 255 although the input has 90: the effect writes an opaque result instead of
       // passing alpha through.
       return Color{0, 0, 0, 255};
     }},
    {"SobelFindsVerticalEdge",
     [] {
       auto e = std::make_unique<fxDetectEdgesSobel>();
       e->radius.setValue(12.5f);  // one texel of 8
       // The Sobel weights 1, 2 and 1 add up to 4 across a step from black to white, so 0.25
       // brings the edge to exactly 1.
       e->intensity.setValue(0.25f);
       return e;
     },
     [](int32_t x, int32_t) {
       return x < 4 ? Color{0, 0, 0, 255} : Color{255, 255, 255, 255};
     },
     // |Gx| = 4 units next to the edge (times 0.25), nothing elsewhere; Gy cancels.
     [](int32_t x, int32_t) {
       // Columns 0 and 7 have to stay black too. If sampling wrapped round the border, column 0
       // would see white column 7 as its left neighbour and light up.
       return (x == 3 || x == 4) ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, OneInputEffectTest, testing::ValuesIn(kOneInputCases),
                         test::CaseName());

// ---- Two-input effects ----

TEST(Displace2DTest, BlackMapWithConstantDistanceSamplesHigherInT) {
  ASSERT_TRUE(test::useGlTestContext());
  // Red rises by 2 per row: a shift of 0.05 in t is 5 rows of 100.
  TextureSource image(makeImage(4, 100, [](int32_t, int32_t y) {
    return Color{uint8_t(y * 2), 0, 0, 255};
  }));
  TextureSource map(test::uniformImage(4, 100, Color{0, 0, 0, 255}));
  fxDisplace2D effect;
  effect.connectInput(&image);
  effect.connectInput(&map);
  // Distances are percentages of the texture. The second component applies even where the map is
  // black; the first one is left at 0 here.
  effect.distance.setValue({0, 5});
  effect.angle.setValue({0, 0});
  effect.compute();

  const Image out = test::readTexture(effect.outputTexture());
  // Row 89 reads row 94, so the loop stays clear of the top rows, where the shifted position
  // leaves the image.
  for (int32_t y = 0; y < 90; ++y) {
    EXPECT_TRUE(colorNear(out.at(1, y), Color{uint8_t((y + 5) * 2), 0, 0, 255})) << "row " << y;
  }
}

TEST(Displace2DTest, WithoutClampingTheImageRepeats) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource image(makeImage(4, 100, [](int32_t, int32_t y) {
    return Color{uint8_t(y * 2), 0, 0, 255};
  }));
  TextureSource map(test::uniformImage(4, 100, Color{0, 0, 0, 255}));
  fxDisplace2D effect;
  effect.connectInput(&image);
  effect.connectInput(&map);
  effect.distance.setValue({0, 50});  // half the texture up
  effect.angle.setValue({0, 0});
  effect.clampInputs.setValue(0);
  effect.compute();

  const Image out = test::readTexture(effect.outputTexture());
  // A shift of 50 rows makes row 10 show row 60, red 120. Row 60 would need row 110, which wraps
  // to row 10, red 20.
  EXPECT_TRUE(colorNear(out.at(1, 10), Color{120, 0, 0, 255}));
  EXPECT_TRUE(colorNear(out.at(1, 60), Color{20, 0, 0, 255}));  // wrapped round
}

TEST(Displace2DTest, MapRedTimesAngleTurnsTheShift) {
  ASSERT_TRUE(test::useGlTestContext());
  // Map red 1 and green 1 with angle.x = pi/2: a shift of 0.25 along s (sin = 1).
  TextureSource image(makeImage(8, 4, [](int32_t x, int32_t) {
    return Color{0, uint8_t(x * 30), 0, 255};
  }));
  TextureSource map(test::uniformImage(8, 4, Color{255, 255, 0, 255}));
  fxDisplace2D effect;
  effect.connectInput(&image);
  effect.connectInput(&map);
  // Both map channels in use are 1, so the full 25 percent applies: 0.25 x 8 = 2 columns.
  effect.distance.setValue({25, 0});
  effect.angle.setValue({1.5707964f, 0});
  effect.compute();

  const Image out = test::readTexture(effect.outputTexture());
  // Columns 6 and 7 would read past the right edge, so only those with a source column x + 2
  // inside the image are compared.
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_TRUE(colorNear(out.at(x, 1), Color{0, uint8_t((x + 2) * 30), 0, 255})) << x;
  }
}

TEST(DistortRGBTest, ZeroScalesReproduceTheImage) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource image(makeImage(8, 8, varied));
  TextureSource map(makeImage(8, 8, [](int32_t x, int32_t y) { return varied(y, x); }));
  fxDistortRGB effect;
  effect.connectInput(&image);
  effect.connectInput(&map);
  // The map is deliberately not uniform: with scales of 0 none of its variation may reach the
  // image.
  effect.channelScales.setValue({0, 0, 0, 0});
  effect.compute();

  const Image out = test::readTexture(effect.outputTexture());
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_TRUE(colorNear(out.at(x, y), varied(x, y)));
  }
}

TEST(DistortRGBTest, RedOneInMapShiftsRedHalfAWidth) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource image(makeImage(8, 4, [](int32_t x, int32_t) {
    return Color{uint8_t(x * 30), uint8_t(x * 20), 77, 255};
  }));
  // Column 0 (sampled at its centre) has red 1; the rest of the map is black.
  TextureSource map(makeImage(8, 4, [](int32_t x, int32_t) {
    return x == 0 ? Color{255, 0, 0, 255} : Color{0, 0, 0, 255};
  }));
  fxDistortRGB effect;
  effect.connectInput(&image);
  effect.connectInput(&map);
  // The centre of column 0 in an 8 texel row is 0.5 / 8 = 0.0625; sampling there reads the red
  // texel without mixing in its black neighbour.
  effect.samplePositions.setValue({0.0625f, 0.0625f, 0.0625f, 0.0625f});
  // Only red is moved. Output column 0 takes red from column 4, 4 x 30 = 120, while green and blue
  // still come from column 0.
  effect.channelScales.setValue({1, 0, 0, 0});
  effect.compute();

  const Image out = test::readTexture(effect.outputTexture());
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_TRUE(colorNear(out.at(x, 2), Color{uint8_t((x + 4) * 30), uint8_t(x * 20), 77, 255}))
        << x;
  }
}

// Width and height are chosen separately: 24 x 8 with 8 x 40 gives 24 x 40, a size that neither
// input has.
TEST(TwoInputEffectTest, DrawsAtTheLargerWidthAndHeight) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource wide(test::uniformImage(24, 8, Color{10, 20, 30, 255}));
  TextureSource tall(test::uniformImage(8, 40, Color{0, 0, 0, 255}));
  fxDisplace2D effect;
  effect.connectInput(&wide);
  effect.connectInput(&tall);
  effect.distance.setValue({0, 0});
  effect.compute();

  const Image out = test::readTexture(effect.outputTexture());
  EXPECT_EQ(out.width, 24);
  EXPECT_EQ(out.height, 40);
  EXPECT_TRUE(colorNear(out.at(12, 20), Color{10, 20, 30, 255}));
}

// The two-input effects leave the second texture unit active while they draw; the pass must
// still give every matrix stack back as it found it and raise no GL error.
struct TwoInputCase {
  const char* name;
  std::function<std::unique_ptr<PostEffect>()> make;
};

class TwoInputStacks : public testing::TestWithParam<TwoInputCase> {};

// GL keeps a texture matrix stack for each texture unit, so the unit must be selected before
// asking. It stays selected, and the caller has to go back to GL_TEXTURE0.
GLint textureStackDepth(GLenum unit) {
  gl::glActiveTexture(unit);
  GLint depth = 0;
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  return depth;
}

TEST_P(TwoInputStacks, EveryPassLeavesTheMatrixStacksAsItFoundThem) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource image(makeImage(8, 8, varied));
  TextureSource map(makeImage(8, 8, [](int32_t x, int32_t y) { return varied(y, x); }));
  const std::unique_ptr<PostEffect> effect = GetParam().make();
  effect->connectInput(&image);
  effect->connectInput(&map);
  // Errors left by earlier calls would be blamed on the first pass. One glGetError call clears a
  // single flag, hence the loop.
  while (glGetError() != GL_NO_ERROR) {
  }
  const GLint unit0 = textureStackDepth(GL_TEXTURE0);
  const GLint unit1 = textureStackDepth(GL_TEXTURE1);
  gl::glActiveTexture(GL_TEXTURE0);
  // Repeated because an unmatched push adds up: GL guarantees only two entries in a texture stack,
  // so a leak soon raises a stack overflow as well as changing the depth.
  for (int frame = 0; frame < 3; ++frame) {
    effect->compute();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frame;
  }
  EXPECT_EQ(textureStackDepth(GL_TEXTURE0), unit0);
  EXPECT_EQ(textureStackDepth(GL_TEXTURE1), unit1);
  gl::glActiveTexture(GL_TEXTURE0);
}

const TwoInputCase kTwoInputCases[] = {
    {"Displace2D", [] { return std::unique_ptr<PostEffect>(std::make_unique<fxDisplace2D>()); }},
    {"DistortRGB", [] { return std::unique_ptr<PostEffect>(std::make_unique<fxDistortRGB>()); }},
};
INSTANTIATE_TEST_SUITE_P(Cases, TwoInputStacks, testing::ValuesIn(kTwoInputCases),
                         test::CaseName());

// ---- Wiring and lifecycle ----

TEST(PostEffectTest, WrongInputCountDrawsNothingAndKeepsTheLastResult) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource a(test::uniformImage(8, 8, Color{50, 60, 70, 255}));
  fxContrast effect;
  effect.compute();  // no input
  EXPECT_EQ(effect.outputTexture(), 0u);
  EXPECT_EQ(a.computeCount, 0);

  effect.connectInput(&a);
  effect.compute();
  const uint32_t texture = effect.outputTexture();
  effect.connectInput(&a);  // two inputs now
  // The valid compute above raised the counter; from zero it shows that a wrongly wired effect
  // does not even compute its inputs.
  a.computeCount = 0;
  effect.compute();
  EXPECT_EQ(a.computeCount, 0);
  // A refused compute still marks the effect clean, while the texture of the last good one stays
  // its output.
  EXPECT_FALSE(effect.isDirty());
  EXPECT_EQ(effect.outputTexture(), texture);
  EXPECT_TRUE(colorNear(test::readTexture(texture).at(3, 3), Color{50, 60, 70, 255}));
}

TEST(PostEffectTest, InputOfAnotherClassDrawsNothing) {
  ASSERT_TRUE(test::useGlTestContext());
  FloatOperator notARenderOperator(3.0f);
  fxDisplace2D effect;
  // Connected twice so that the number of inputs is right and only their class is wrong.
  effect.connectInput(&notARenderOperator);
  effect.connectInput(&notARenderOperator);
  effect.compute();
  EXPECT_EQ(effect.outputTexture(), 0u);
  EXPECT_EQ(effect.outputSize().x, 0);
  EXPECT_EQ(effect.outputSize().y, 0);
}

TEST(PostEffectTest, InputSizeChangeGivesTheOldTargetBack) {
  ASSERT_TRUE(test::useGlTestContext());
  TextureSource small(test::uniformImage(13, 11, Color{1, 2, 3, 255}));
  TextureSource large(test::uniformImage(26, 22, Color{1, 2, 3, 255}));
  // Declared before the effects that point to it, so it is destroyed after them.
  ProjectWorld world;  // one project's: one pool
  fxContrast effect;
  effect.setWorld(&world);
  effect.connectInput(&small);
  effect.compute();
  const uint32_t oldTexture = effect.outputTexture();

  // Swaps the input in place; connecting the large source as well would make two inputs, and the
  // effect would refuse to draw.
  effect.inputs[0] = &large;
  effect.compute();
  EXPECT_EQ(test::readTexture(effect.outputTexture()).width, 26);

  // The 13 x 11 target is in the pool again: a second effect on the small input gets it,
  // texture and all, and no new texture or framebuffer is made.
  const test::GlObjectCounts before = test::countGlObjects();
  fxContrast second;
  second.setWorld(&world);
  second.connectInput(&small);
  second.compute();
  EXPECT_EQ(second.outputTexture(), oldTexture);
  // Equal names alone would not prove reuse, since GL may hand out the name of a deleted texture
  // again. Unchanged counts rule out that a new one was made.
  const test::GlObjectCounts after = test::countGlObjects();
  EXPECT_EQ(after.textures, before.textures);
  EXPECT_EQ(after.framebuffers, before.framebuffers);
}

}  // namespace
}  // namespace halvik
