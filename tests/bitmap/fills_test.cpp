/*
 * Checks the canvas through its stream records, and the gradient, radial and rectangle operators
 * against hand-worked pixels and slow reference versions. A reference scales its points from
 * 256ths to pixels, picks a colour and a weight for each pixel, and lays that colour over the
 * source with refComposeOver. The gradient and radial references also share the ramp helpers, so
 * changing a helper moves the expected result of several tests. Comparisons are exact to the byte,
 * so the steps where a reference narrows to float or truncates are part of what the operators must
 * reproduce.
 */
#include "bitmap/fills.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bitmap/registration.h"
#include "bitmap/transforms.h"
#include "bitmap_fixtures.h"
#include "graph/stream_reader.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

using test::FixedBitmap;
using test::pixelAt;
using test::refTrunc;

// ---- Reference versions, written plainly from the definitions ----

int refRampEntry(int exponent, int i) {
  // 128 stands for an exponent of 1, 64 for 0.5 and 255 for about 1.99.
  float e = float(exponent) / 128.0f;
  // Above 1 the exponent is raised to four times itself, which steepens the curve sharply: 1.99
  // becomes roughly 243, so entry 128, 0.5 to that power, truncates to 0.
  if (e > 1) e = float(std::pow(double(e), double(4 * e)));
  // Dividing by 256 and scaling back by 256 keeps exponent 1 an exact identity. With exponent 0
  // the power is 1 even at i = 0, so an entry can reach 256, one more than a byte holds.
  const float curve = float(std::pow(i / 256.0, double(e)));
  return refTrunc(double(curve) * 256);
}

int refRampChannel(int first, int exponent, int second, int n) {
  // A value of 256 makes the first weight -1, which is why the arithmetic is signed and the result
  // is masked to a byte. At t = 0 the first colour is scaled by 255 / 256, so 255 comes out as
  // 254.
  const int t = refRampEntry(exponent, n);
  return ((first * (255 - t) + second * t) >> 8) & 255;
}

Color refRamp(Color first, Color exponents, Color second, int n) {
  return Color{uint8_t(refRampChannel(first.r, exponents.r, second.r, n)),
               uint8_t(refRampChannel(first.g, exponents.g, second.g, n)),
               uint8_t(refRampChannel(first.b, exponents.b, second.b, n)),
               uint8_t(refRampChannel(first.a, exponents.a, second.a, n))};
}

Color refComposeOver(Color s, Color g, unsigned a) {
  // q is at most 255 * 255 / 256 = 254, so outA is at least 1 and the division below cannot be by
  // zero. As q is also no larger than 255 - a, outA is at least a and t stays within 255.
  const unsigned q = ((255 - a) * (255 - unsigned(s.a))) / 256;
  const unsigned outA = 255 - q;
  const unsigned t = (a * 255) / outA;
  const auto c = [&](unsigned gc, unsigned sc) {
    // The generated and source parts are truncated separately before they are added, so the sum
    // can be one lower than a single division would give.
    return uint8_t(((gc * 255 * t) / 65025 + (sc * (255 - t)) / 255) % 256);
  };
  return Color{c(g.r, s.r), c(g.g, s.g), c(g.b, s.b), uint8_t(outA)};
}

int refMirror(int n) {
  // Folds the index back and forth: 255 and 256 both give 255, 257 gives 254, and 511 and 512 both
  // give 0. The bit tests also work for negatives, as -1 gives 0.
  return (n & 256) == 0 ? (n & 255) : 255 - (n & 255);
}

struct GradientParams {
  int mode;
  Int2 start, end;
  Color startColour, exponents, endColour;
};

PixelBuffer refGradient(const GradientParams& p, const PixelBuffer* source, int w, int h) {
  PixelBuffer out;
  resize(out, w, h);
  // Each end is scaled and truncated before the difference is taken; scaling the difference itself
  // could be off by a pixel.
  const int sx = p.start.x * w / 256, sy = p.start.y * h / 256;
  const int dx = p.end.x * w / 256 - sx, dy = p.end.y * h / 256 - sy;
  const float len = float(std::sqrt(double(dx * dx + dy * dy)));
  Color ramp[256];
  for (int n = 0; n < 256; ++n) ramp[n] = refRamp(p.startColour, p.exponents, p.endColour, n);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Distance along the start-to-end line. When both ends fall on the same pixel this is 0 / 0,
      // and refTrunc turns the NaN into INT32_MIN, which every mode maps to index 0.
      const float proj = float(double((x - sx) * dx + (y - sy) * dy) / len);
      const int n = refTrunc(double(proj) * 255 / len);
      int index = n < 0 ? 0 : (n > 255 ? 255 : n);
      bool zeroAlpha = false;
      // An index changed by clamping means the pixel lies outside the ramp, so it gets weight 0.
      if (p.mode == 0) zeroAlpha = index != n;
      if (p.mode == 1) {
        // Compared before the index is folded, since afterwards it would differ from n inside the
        // ramp too. The fold puts 255 at both ends and 1 in the middle: 0 and 255 give 255, 127
        // and 128 give 1.
        zeroAlpha = index != n;
        index = 255 - 2 * std::min(index, 255 - index);
      }
      // Uses the unclamped n so the ramp repeats beyond both ends. Modes other than 0, 1 and 3
      // keep the clamped index and the ramp's own alpha.
      if (p.mode == 3) index = refMirror(n);
      const Color g = ramp[index];
      const Color s = source != nullptr ? pixelAt(*source, x, y) : Color{};
      // Weight 0 still goes through the composition, so a transparent source comes out with alpha
      // 1.
      out.row(y)[x] = refComposeOver(s, g, zeroAlpha ? 0 : g.a);
    }
  }
  return out;
}

struct RadialParams {
  int mode;
  Int2 centre;
  int radius;
  Color inner, exponents, outer;
};

PixelBuffer refRadial(const RadialParams& p, const PixelBuffer* source, int w, int h) {
  PixelBuffer out;
  resize(out, w, h);
  const int cx = p.centre.x * w / 256, cy = p.centre.y * h / 256;
  // The radius is taken in pixels and is not scaled by the picture size, unlike the centre.
  const float r = float(p.radius);
  Color rampColours[256];
  for (int n = 0; n < 256; ++n) rampColours[n] = refRamp(p.inner, p.exponents, p.outer, n);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dist = float(std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy))));
      // A radius of 0 divides by zero, giving NaN at the centre and infinity elsewhere; both
      // become INT32_MIN, whose low byte is 0.
      const int n = refTrunc(double(dist) * 255 / r) & 255;
      const auto ramp = [&](int i) { return rampColours[i]; };
      Color g;
      unsigned a;
      // A negative radius has no inside at all, so those pictures come wholly from the outside
      // branches.
      const bool inside = dist <= r;
      // Modes outside 0 to 3 share one behaviour: weight 0 inside the circle and the mirrored ramp
      // outside it.
      const int mode = (p.mode >= 0 && p.mode <= 3) ? p.mode : 4;
      if (inside) {
        if (mode == 1) {
          g = p.inner;
          a = 0;
        } else if (mode == 4) {
          g = p.outer;
          a = 0;
        } else {
          g = ramp(n);
          a = g.a;
        }
      } else if (mode == 0) {
        g = p.outer;
        a = 0;
      } else if (mode == 1) {
        // The ramp starts at the rim and is used up one radius further out, where the minimum
        // holds it at 255. With radius 100, distance 150 gives 50 * 255 / 100 = 127.
        g = ramp(refTrunc(std::min(double(dist) - r, double(r)) * 255 / r) & 255);
        a = g.a;
      } else if (mode == 2) {
        g = p.outer;
        a = p.outer.a;
      } else {
        // The index keeps growing past the rim and is folded: with radius 100, distance 150 gives
        // 382, which mirrors to 129.
        g = ramp(refMirror(refTrunc(double(dist) * 255 / r)));
        a = g.a;
      }
      const Color s = source != nullptr ? pixelAt(*source, x, y) : Color{};
      out.row(y)[x] = refComposeOver(s, g, a);
    }
  }
  return out;
}

PixelBuffer refRect(Int2 pos, Int2 size, Color c, const PixelBuffer* source, int w, int h) {
  PixelBuffer out;
  resize(out, w, h);
  // The right and bottom bounds are exclusive, and the added 1 is in 256ths, not pixels. Position
  // 64 and size 128 on 512 pixels give 128 up to 386, so column 385 is the last one filled.
  const int x0 = pos.x * w / 256, x1 = (pos.x + size.x + 1) * w / 256;
  const int y0 = pos.y * h / 256, y1 = (pos.y + size.y + 1) * h / 256;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inside = x0 <= x && x < x1 && y0 <= y && y < y1;
      if (source == nullptr) {
        // Without a source the colour is stored directly, so outside pixels keep alpha 0;
        // composing them would give 1.
        out.row(y)[x] = inside ? c : Color{c.r, c.g, c.b, 0};
      } else {
        out.row(y)[x] = refComposeOver(pixelAt(*source, x, y), c, inside ? c.a : 0);
      }
    }
  }
  return out;
}

// ---- Ramp ----

struct RampCase {
  const char* name;
  uint8_t exponent;
  int32_t index;
  int32_t expected;
};
class RampTableTest : public testing::TestWithParam<RampCase> {};

TEST_P(RampTableTest, Entry) {
  EXPECT_EQ(buildRampTable(GetParam().exponent)[size_t(GetParam().index)], GetParam().expected);
}

// The square root case is exponent 0.5 at 64 / 256 = 0.25, so 0.5 * 256 = 128. The zero exponent
// cases need a table type wider than a byte.
INSTANTIATE_TEST_SUITE_P(Cases, RampTableTest,
                         testing::Values(RampCase{"IdentityAtZero", 128, 0, 0},
                                         RampCase{"IdentityAt1", 128, 1, 1},
                                         RampCase{"IdentityAt200", 128, 200, 200},
                                         RampCase{"IdentityAt255", 128, 255, 255},
                                         RampCase{"ZeroExponentAtZero", 0, 0, 256},
                                         RampCase{"ZeroExponentAt255", 0, 255, 256},
                                         RampCase{"SquareRootAt64", 64, 64, 128},
                                         RampCase{"SteepAboveOne", 255, 128, 0}),
                         test::CaseName());

TEST(RampTableTest, IdentityEverywhereForExponent128) {
  const auto table = buildRampTable(128);
  for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(table[size_t(i)], i) << i;
}

// Covers all 65536 combinations; the ASSERT stops at the first mismatch instead of printing
// thousands.
TEST(RampTableTest, MatchesReferenceForEveryExponent) {
  for (int v = 0; v < 256; ++v) {
    const auto table = buildRampTable(uint8_t(v));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[size_t(i)], refRampEntry(v, i)) << v << " " << i;
  }
}

// ---- Canvas ----

TEST(CanvasTest, SizeComesFromItsRecord) {
  StreamWriter w;
  w.writeI32(64);
  w.writeI32(32);
  test::writeConstant(w, rgba(10, 20, 30, 40));
  // Must stay unread: the record takes 4 + 4 bytes of size, a mode byte and 4 bytes of colour,
  // which is the cursor of 13 expected below.
  w.writeU8(0xEE);  // the next record starts here
  StreamReader reader(w.bytes());
  Canvas canvas;
  // Its size differs from the record's, so the checks after invalidate and compute show that the
  // canvas does not follow its input.
  FixedBitmap input(300, 200);
  canvas.connectInput(&input);
  test::loadPayload(canvas, reader);
  EXPECT_EQ(reader.cursor(), 13u);
  canvas.invalidate();
  canvas.compute();
  EXPECT_EQ(canvas.bitmap().width, 64);
  EXPECT_EQ(canvas.bitmap().height, 32);
  ASSERT_EQ(canvas.bitmap().pixels.size(), 64u * 32u);
  for (Color p : canvas.bitmap().pixels) ASSERT_EQ(p, rgba(10, 20, 30, 40));
}

// Files given by users may not ask for bitmaps that would only exhaust memory; the embedded
// stream is not limited.
TEST(CanvasTest, UntrustedStreamsCannotAskForHugeBitmaps) {
  StreamWriter w;
  w.writeI32(100000);
  w.writeI32(100000);
  test::writeConstant(w, rgba(10, 20, 30, 40));
  StreamReader strict(w.bytes());
  // Set before loading, because the size is judged while the record is read.
  strict.setStrict(true);
  Canvas canvas;
  test::loadPayload(canvas, strict);
  EXPECT_FALSE(strict.ok());
  EXPECT_NE(strict.error().find("100000x100000"), std::string::npos) << strict.error();
  // The error points at the start of the size, not at the place where reading stopped.
  EXPECT_EQ(strict.errorOffset(), 0u);

  // 8192 by 8192, about 67 million pixels, must still load in strict mode, which keeps the limit
  // from being set too low.
  StreamWriter small;
  small.writeI32(8192);
  small.writeI32(8192);
  test::writeConstant(small, rgba(10, 20, 30, 40));
  StreamReader allowed(small.bytes());
  allowed.setStrict(true);
  ImageSize image;
  test::loadPayload(image, allowed);
  EXPECT_TRUE(allowed.ok()) << allowed.error();
  EXPECT_EQ(image.bitmap().width, 8192);
}

TEST(CanvasTest, DefaultFillsConstructionSizeWhite) {
  Canvas canvas;
  canvas.compute();
  EXPECT_EQ(canvas.bitmap().width, 512);
  EXPECT_EQ(pixelAt(canvas.bitmap(), 511, 511), rgba(255, 255, 255, 255));
}

TEST(CanvasTest, EmptyRecordSizeHoldsNoPixels) {
  StreamWriter w;
  w.writeI32(0);
  w.writeI32(16);
  test::writeConstant(w, rgba(1, 2, 3, 4));
  StreamReader reader(w.bytes());
  Canvas canvas;
  test::loadPayload(canvas, reader);
  // Compute must cope with a bitmap that has no storage and must not bring back the default size.
  canvas.compute();
  EXPECT_FALSE(canvas.bitmap().hasPixels());
}

// ---- Defaults on 512 x 512 ----

struct PixelCase {
  const char* name;
  int32_t x, y;
  Color expected;
};

class DefaultGradientTest : public testing::TestWithParam<PixelCase> {};
TEST_P(DefaultGradientTest, Pixel) {
  Gradient op;
  op.compute();
  EXPECT_EQ(pixelAt(op.bitmap(), GetParam().x, GetParam().y), GetParam().expected);
}
// At (200, 300) the projection is 200 - 128 = 72 of a length of 128, so the index is 72 * 255 /
// 128 = 143. Fading from alpha 255 to 0 gives (255 * 112) >> 8 = 111, and laying that over a
// transparent pixel gives 112. The row plays no part because the line is horizontal.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultGradientTest,
                         testing::Values(PixelCase{"Start", 128, 128, rgba(0, 0, 0, 255)},
                                         PixelCase{"Index143", 200, 300, rgba(0, 0, 0, 112)},
                                         PixelCase{"BeforeStart", 100, 128, rgba(0, 0, 0, 1)},
                                         PixelCase{"End", 256, 128, rgba(0, 0, 0, 1)},
                                         PixelCase{"BeyondEnd", 400, 10, rgba(0, 0, 0, 1)}),
                         test::CaseName());

class DefaultRadialTest : public testing::TestWithParam<PixelCase> {};
TEST_P(DefaultRadialTest, Pixel) {
  Radial op;
  op.compute();
  EXPECT_EQ(pixelAt(op.bitmap(), GetParam().x, GetParam().y), GetParam().expected);
}
// Halfway is 64 pixels of a radius of 128, so index 127, ramp alpha (255 * 128) >> 8 = 127 and a
// composed alpha of 128. The rim still counts as inside but has index 255, where the alpha has
// faded out.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultRadialTest,
                         testing::Values(PixelCase{"Centre", 256, 256, rgba(0, 0, 0, 255)},
                                         PixelCase{"Halfway", 320, 256, rgba(0, 0, 0, 128)},
                                         PixelCase{"Rim", 384, 256, rgba(0, 0, 0, 1)},
                                         PixelCase{"Outside", 10, 10, rgba(0, 0, 0, 1)}),
                         test::CaseName());

class DefaultRectTest : public testing::TestWithParam<PixelCase> {};
TEST_P(DefaultRectTest, Pixel) {
  Rect op;
  op.compute();
  EXPECT_EQ(pixelAt(op.bitmap(), GetParam().x, GetParam().y), GetParam().expected);
}
// Pairs of neighbouring pixels pin each bound: 64 * 512 / 256 = 128 is the first inside, and (64 +
// 128 + 1) * 512 / 256 = 386 the first outside. With no input, outside pixels have alpha 0 and not
// 1.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultRectTest,
                         testing::Values(PixelCase{"LeftOutside", 127, 200, rgba(0, 0, 0, 0)},
                                         PixelCase{"LeftEdge", 128, 200, rgba(0, 0, 0, 255)},
                                         PixelCase{"RightEdge", 385, 200, rgba(0, 0, 0, 255)},
                                         PixelCase{"RightOutside", 386, 200, rgba(0, 0, 0, 0)},
                                         PixelCase{"TopOutside", 200, 127, rgba(0, 0, 0, 0)},
                                         PixelCase{"BottomEdge", 200, 385, rgba(0, 0, 0, 255)},
                                         PixelCase{"BottomOutside", 200, 386, rgba(0, 0, 0, 0)}),
                         test::CaseName());

// ---- Degenerate shapes ----

struct GradientModeCase {
  const char* name;
  int32_t mode;
  Color expected;
};
class CoincidentEndsTest : public testing::TestWithParam<GradientModeCase> {};

TEST_P(CoincidentEndsTest, EveryPixelIsIndexZeroOutsideTheRamp) {
  Gradient op;
  op.mode.setValue(GetParam().mode);
  // The same point as the default start, which leaves the line with no length.
  op.end.setValue({64, 64});
  op.startColour.setValue(rgba(90, 60, 30, 255));
  op.compute();
  EXPECT_EQ(pixelAt(op.bitmap(), 0, 0), GetParam().expected);
  EXPECT_EQ(pixelAt(op.bitmap(), 128, 128), GetParam().expected);
}

// Index 0 loses a little twice: 90 becomes (90 * 255) >> 8 = 89, and its ramp alpha of 254 then
// gives 89 * 254 / 255 = 88. The first two modes treat the pixel as outside the ramp, so only the
// minimum alpha of 1 remains.
INSTANTIATE_TEST_SUITE_P(Cases, CoincidentEndsTest,
                         testing::Values(GradientModeCase{"Clamp", 0, rgba(0, 0, 0, 1)},
                                         GradientModeCase{"Mirror", 1, rgba(0, 0, 0, 1)},
                                         GradientModeCase{"Extend", 2, rgba(88, 58, 28, 255)},
                                         GradientModeCase{"Repeat", 3, rgba(88, 58, 28, 255)}),
                         test::CaseName());

// Takes one pixel at distance 0 and one far away, as the first divides zero by zero and the second
// a positive number by zero. Red 255 becomes 254 in the ramp and 253 after composition.
TEST(RadialTest, ZeroRadiusUsesIndexZero) {
  Radial op;
  op.radius.setValue(0);
  op.mode.setValue(3);
  op.innerColour.setValue(rgba(255, 0, 0, 255));
  op.compute();
  EXPECT_EQ(pixelAt(op.bitmap(), 256, 256), rgba(253, 0, 0, 255));
  EXPECT_EQ(pixelAt(op.bitmap(), 0, 0), rgba(253, 0, 0, 255));
}

// ---- Inputs ----

TEST(FillsTest, FollowInputSizeAndScaleCoordinates) {
  // Transparent, so that pixels outside the rectangle show alpha 1: with an input they are
  // composed with weight 0.
  FixedBitmap input(300, 200, rgba(0, 0, 0, 0));
  Gradient gradient;
  Radial radial;
  Rect rect;
  for (BitmapOperator* op :
       {static_cast<BitmapOperator*>(&gradient), static_cast<BitmapOperator*>(&radial),
        static_cast<BitmapOperator*>(&rect)}) {
    op->connectInput(&input);
    op->compute();
    EXPECT_EQ(op->bitmap().width, 300);
    EXPECT_EQ(op->bitmap().height, 200);
  }
  // The rectangle starts at 64/256 of 300 = 75 and 64/256 of 200 = 50.
  EXPECT_EQ(pixelAt(rect.bitmap(), 74, 100).a, 1);
  EXPECT_EQ(pixelAt(rect.bitmap(), 75, 100), rgba(0, 0, 0, 255));
  EXPECT_EQ(pixelAt(rect.bitmap(), 100, 49).a, 1);
  // The radial centre is at (150, 100).
  EXPECT_EQ(pixelAt(radial.bitmap(), 150, 100), rgba(0, 0, 0, 255));
}

TEST(FillsTest, DrawsOverTheInput) {
  FixedBitmap input(8, 8, rgba(100, 50, 25, 255));
  Rect rect;
  rect.connectInput(&input);
  rect.position.setValue({0, 0});
  // The right bound is (0 + 127 + 1) * 8 / 256 = 4 and the bottom bound 256 * 8 / 256 = 8.
  rect.size.setValue({127, 255});  // columns 0 to 3
  rect.colour.setValue(rgba(10, 20, 30, 255));
  rect.compute();
  EXPECT_EQ(pixelAt(rect.bitmap(), 3, 5), rgba(10, 20, 30, 255));
  EXPECT_EQ(pixelAt(rect.bitmap(), 4, 5), rgba(100, 50, 25, 255));
}

// ---- Fast versions against the references ----

class FillsReferenceTest : public testing::Test {
 protected:
  // A fixed seed makes a failing round repeatable with the same standard library; the
  // distributions may draw other values under another one. Each test starts from this seed again,
  // as it gets its own fixture.
  std::mt19937 rng{1234};
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  Color colour() { return Color::fromPacked(uint32_t(rng())); }
  // Reaches well outside 0 to 255, so shapes may start or lie wholly off the picture.
  Int2 point() { return Int2{range(-300, 600), range(-300, 600)}; }
};

TEST_F(FillsReferenceTest, Gradient) {
  for (int round = 0; round < 200; ++round) {
    const int w = range(1, 40), h = range(1, 40);
    const bool withInput = round >= 2;  // the first two rounds without input, at 512 x 512
    // Braces evaluate the draws from left to right, so their order is fixed. The mode range
    // includes values on both sides of the known ones.
    GradientParams p{range(-1, 5), point(), point(), colour(), colour(), colour()};
    // Random points seldom coincide, so every seventh round forces the zero-length line.
    if (round % 7 == 0) p.end = p.start;
    FixedBitmap input(w, h);
    test::fillRandom(input.bitmap(), rng);
    Gradient op;
    if (withInput) op.connectInput(&input);
    op.mode.setValue(p.mode);
    op.start.setValue(p.start);
    op.end.setValue(p.end);
    op.startColour.setValue(p.startColour);
    op.exponents.setValue(p.exponents);
    op.endColour.setValue(p.endColour);
    op.compute();
    const PixelBuffer expected = refGradient(p, withInput ? &input.bitmap() : nullptr,
                                             withInput ? w : 512, withInput ? h : 512);
    ASSERT_EQ(test::firstDifference(op.bitmap(), expected), "") << "round " << round;
  }
}

TEST_F(FillsReferenceTest, Radial) {
  for (int round = 0; round < 200; ++round) {
    const int w = range(1, 40), h = range(1, 40);
    const bool withInput = round >= 2;  // the first two rounds without input, at 512 x 512
    // A radius from -2 to 60 brings in zero and negative circles.
    RadialParams p{range(-1, 5), point(), range(-2, 60), colour(), colour(), colour()};
    FixedBitmap input(w, h);
    test::fillRandom(input.bitmap(), rng);
    Radial op;
    if (withInput) op.connectInput(&input);
    op.mode.setValue(p.mode);
    op.centre.setValue(p.centre);
    op.radius.setValue(p.radius);
    op.innerColour.setValue(p.inner);
    op.exponents.setValue(p.exponents);
    op.outerColour.setValue(p.outer);
    op.compute();
    const PixelBuffer expected = refRadial(p, withInput ? &input.bitmap() : nullptr,
                                           withInput ? w : 512, withInput ? h : 512);
    ASSERT_EQ(test::firstDifference(op.bitmap(), expected), "") << "round " << round;
  }
}

TEST_F(FillsReferenceTest, Rect) {
  for (int round = 0; round < 200; ++round) {
    const int w = range(1, 40), h = range(1, 40);
    const bool withInput = round >= 2;  // the first two rounds without input, at 512 x 512
    const Int2 pos = point();
    // Negative sizes can put the far bound at or before the near one; no pixel is then inside.
    const Int2 size{range(-100, 300), range(-100, 300)};
    const Color c = colour();
    FixedBitmap input(w, h);
    test::fillRandom(input.bitmap(), rng);
    Rect op;
    if (withInput) op.connectInput(&input);
    op.position.setValue(pos);
    op.size.setValue(size);
    op.colour.setValue(c);
    op.compute();
    const PixelBuffer expected = refRect(pos, size, c, withInput ? &input.bitmap() : nullptr,
                                         withInput ? w : 512, withInput ? h : 512);
    ASSERT_EQ(test::firstDifference(op.bitmap(), expected), "") << "round " << round;
  }
}

// Larger pictures, with axis-aligned and diagonal ramps whose quotients often land exactly
// on integers and float rounding boundaries.
TEST_F(FillsReferenceTest, LargePictures) {
  // On 256 by 192 the start lands at (64, 48). The third end then gives a line of (128, 96) with
  // length exactly 160, and the fourth one of (-64, -48) with length 80.
  const Int2 ends[] = {{128, 64}, {64, 192}, {192, 192}, {0, 0}, {255, 17}};
  for (int round = 0; round < 10; ++round) {
    FixedBitmap input(256, 192);
    test::fillRandom(input.bitmap(), rng);
    // The operator's start is not set below, so this relies on its default being {64, 64}. Mode
    // and end share the index round % 5, so each pair runs twice with different colours.
    GradientParams g{round % 5, {64, 64}, ends[round % 5], colour(), colour(), colour()};
    Gradient gradient;
    gradient.connectInput(&input);
    gradient.mode.setValue(g.mode);
    gradient.end.setValue(g.end);
    gradient.startColour.setValue(g.startColour);
    gradient.exponents.setValue(g.exponents);
    gradient.endColour.setValue(g.endColour);
    gradient.compute();
    ASSERT_EQ(test::firstDifference(gradient.bitmap(), refGradient(g, &input.bitmap(), 256, 192)),
              "")
        << "round " << round;

    RadialParams r{round % 5, {range(0, 255), range(0, 255)}, range(1, 300), colour(), colour(),
                   colour()};
    Radial radial;
    radial.connectInput(&input);
    radial.mode.setValue(r.mode);
    radial.centre.setValue(r.centre);
    radial.radius.setValue(r.radius);
    radial.innerColour.setValue(r.inner);
    radial.exponents.setValue(r.exponents);
    radial.outerColour.setValue(r.outer);
    radial.compute();
    ASSERT_EQ(test::firstDifference(radial.bitmap(), refRadial(r, &input.bitmap(), 256, 192)), "")
        << "round " << round;
  }
}

TEST(BitmapRegistrationTest, CanvasPayloadIsSizeThenColour) {
  OperatorRegistry registry;
  registerBitmapOperators(registry);
  const OperatorClass* canvas = registry.find(Canvas::kTypeId);
  // The fatal checks here and on the field count guard the pointer and the indexing that follow.
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->payloadShape, PayloadShape::Fields);
  ASSERT_EQ(canvas->payloadFields.size(), 2u);
  // The width and height count as one field, and the order has to match the bytes that the canvas
  // record tests write.
  EXPECT_EQ(canvas->payloadFields[0].kind, PayloadField::Size);
  EXPECT_EQ(canvas->payloadFields[1].kind, PayloadField::Parameter);
}

}  // namespace
}  // namespace halvik
