/*
 * Checks three bitmap operators, Transform2D, ImageSize and Switch2D, bit for bit. Each test
 * connects bitmaps as inputs, sets parameters or loads a record, calls compute, and only then
 * reads the operator's bitmap. Hand-computed pixels cover the cases that can be worked out on
 * paper. Seeded random rounds compare Transform2D and ImageSize with slow reference versions that
 * share one bilinear blend. Since equality is exact, the references must truncate and round at the
 * same steps as the operators.
 */
#include "bitmap/transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

Color refBilinear(const PixelBuffer& S, int i, int j, int i1, int j1, int fu, int fv) {
  const Color p00 = pixelAt(S, i, j), p10 = pixelAt(S, i1, j), p01 = pixelAt(S, i, j1),
              p11 = pixelAt(S, i1, j1);
  // The channels are read as four consecutive bytes starting at r, so this relies on Color holding
  // r, g, b, a in that order without gaps.
  const uint8_t* c00 = &p00.r;
  const uint8_t* c10 = &p10.r;
  const uint8_t* c01 = &p01.r;
  const uint8_t* c11 = &p11.r;
  uint8_t out[4];
  for (int k = 0; k < 4; ++k) {
    // The two weights add up to 65536, so the largest sum is 255 * 65536, which fits an int. Rows
    // are blended first and truncated, then the two results are blended and truncated again; one
    // combined blend could come out a step higher.
    const int top = (c00[k] * (65536 - fu) + c10[k] * fu) >> 16;
    const int bottom = (c01[k] * (65536 - fu) + c11[k] * fu) >> 16;
    out[k] = uint8_t((top * (65536 - fv) + bottom * fv) >> 16);
  }
  return Color{out[0], out[1], out[2], out[3]};
}

// Parameters small enough that no 32-bit product overflows.
PixelBuffer refTransform(const PixelBuffer& S, Int2 translation, int rotation, Int2 zoom,
                         Int2 centre) {
  PixelBuffer R;
  resize(R, S.width, S.height);
  // 255 units make about one turn, not 256: rotation 64 gives 1.577 radians, slightly more than a
  // quarter turn.
  const float angle = float(rotation * 2 * 3.1415 / 255);
  const float c = float(std::cos(angle)), s = float(std::sin(angle));
  // Zoom is exponential: 256 gives 2^0 = 1, 0 gives 2^5 = 32 and 512 gives 2^-5. The factor scales
  // the sampling offset, so a larger one shrinks the picture.
  const float sx = float(std::pow(2.0, double(float((1 - zoom.x / 512.0) * 10 - 5))));
  const float sy = float(std::pow(2.0, double(float((1 - zoom.y / 512.0) * 10 - 5))));
  // Centre and translation count in 256ths of the bitmap size. The division truncates toward zero,
  // so a translation of -1 on 30 columns is no shift at all.
  const int cx = centre.x * R.width / 256, cy = centre.y * R.height / 256;
  const int tx = translation.x * R.width / 256, ty = translation.y * R.height / 256;
  for (int y = 0; y < R.height; ++y) {
    for (int x = 0; x < R.width; ++x) {
      const float X = float(x - cx), Y = float(y - cy);
      // Source position in 16.16 fixed point. Each product is formed in double and rounded to
      // float at the marked steps; dropping one of these casts can move the fraction and change a
      // pixel.
      int u = (cx + tx) * 65536 +
              refTrunc(double(float(double(float(double(X) * c - double(Y) * s)) * sx)) * 65536);
      int v = (cy + ty) * 65536 +
              refTrunc(double(float(double(float(double(X) * s + double(Y) * c)) * sy)) * 65536);
      // One source size is added before masking, which matters only for sizes that are not powers
      // of two. There the mask drops bits: width 30 masks the column with 29 (binary 11101), so
      // column 2 becomes 0. The result never exceeds the last column.
      if (u < 0) u += S.width * 65536;
      if (v < 0) v += S.height * 65536;
      u &= (S.width * 65536 - 1) | 65535;
      v &= (S.height * 65536 - 1) | 65535;
      const int i = u >> 16, j = v >> 16;
      int fu = u & 65535, fv = v & 65535;
      // The last column and row are not blended with the wrapped neighbour; at zero weight, the
      // pixel at i1 or j1 has no effect.
      if (i == S.width - 1) fu = 0;
      if (j == S.height - 1) fv = 0;
      const int i1 = (i + 1) & (S.width - 1), j1 = (j + 1) & (S.height - 1);
      R.row(y)[x] = refBilinear(S, i, j, i1, j1, fu, fv);
    }
  }
  return R;
}

// Width and height must be positive, as both are divisors here.
PixelBuffer refImageSize(const PixelBuffer& S, int width, int height, int filter) {
  PixelBuffer R;
  resize(R, width, height);
  // The step is rounded down, so the accumulated position stays inside the source: 10 columns to 3
  // gives 218453, and the last output column reads 436906 >> 16 = 6.
  const int stepX = (S.width * 65536) / width, stepY = (S.height * 65536) / height;
  int accY = 0;
  for (int y = 0; y < height; ++y, accY += stepY) {
    int accX = 0;
    for (int x = 0; x < width; ++x, accX += stepX) {
      const int i = accX >> 16, j = accY >> 16;
      if (filter == 0) {
        R.row(y)[x] = pixelAt(S, i, j);
      } else {
        // The neighbour is clamped to the edge here, whereas refTransform wraps it.
        const int i1 = i + 1 >= S.width ? i : i + 1, j1 = j + 1 >= S.height ? j : j + 1;
        R.row(y)[x] = refBilinear(S, i, j, i1, j1, accX & 65535, accY & 65535);
      }
    }
  }
  return R;
}

// A source whose pixels tell where they are: red x / 2, green y / 2, blue the low bits.
void fillWithCoordinates(FixedBitmap& b) {
  for (int32_t y = 0; y < b.bitmap().height; ++y) {
    for (int32_t x = 0; x < b.bitmap().width; ++x) {
      // Halving keeps coordinates up to 511 within a byte, and blue restores the lost bits: x =
      // 385, y = 256 becomes red 192, green 128, blue 1.
      b.at(x, y) = rgba(uint8_t(x / 2), uint8_t(y / 2), uint8_t((x & 1) | ((y & 1) << 1)), 255);
    }
  }
}

// Must use the same encoding as fillWithCoordinates, or the sample cases compare against the wrong
// pixel.
Color coordinatesOf(int32_t x, int32_t y) {
  return rgba(uint8_t(x / 2), uint8_t(y / 2), uint8_t((x & 1) | ((y & 1) << 1)), 255);
}

// ---- Transform2D ----

// Exact for power-of-two sizes: other sizes stay inside the source, but the wrap-around mask
// folds rows and columns (covered by the reference comparison).
TEST(Transform2DTest, DefaultReproducesInput) {
  FixedBitmap input(64, 32);
  std::mt19937 rng(5);
  test::fillRandom(input.bitmap(), rng);
  Transform2D op;
  op.connectInput(&input);
  op.compute();
  EXPECT_EQ(test::firstDifference(op.bitmap(), input.bitmap()), "");
}

TEST(Transform2DTest, NoInputIsOpaqueBlack) {
  Transform2D op;
  op.compute();
  EXPECT_EQ(op.bitmap().width, 512);
  EXPECT_EQ(pixelAt(op.bitmap(), 3, 3), rgba(0, 0, 0, 255));
}

// One output pixel, result, and the source colour it must show under these parameters.
struct SampleCase {
  const char* name;
  Int2 translation;
  int32_t rotation;
  Int2 zoom;
  Int2 result;
  Color expected;
};
class Transform2DSampleTest : public testing::TestWithParam<SampleCase> {};

TEST_P(Transform2DSampleTest, ResultPixelShowsSource) {
  const SampleCase& c = GetParam();
  FixedBitmap input(512, 512);
  fillWithCoordinates(input);
  // The centre keeps its default, and the expected values count on that being the middle, (256,
  // 256).
  Transform2D op;
  op.connectInput(&input);
  op.translation.setValue(c.translation);
  op.rotation.setValue(c.rotation);
  op.zoom.setValue(c.zoom);
  op.compute();
  EXPECT_EQ(test::describe(pixelAt(op.bitmap(), c.result.x, c.result.y)),
            test::describe(c.expected));
}

// Translation moves the sampling position, not the picture: 64 * 512 / 256 = 128, so output column
// 256 shows source column 384.
INSTANTIATE_TEST_SUITE_P(
    Cases, Transform2DSampleTest,
    testing::Values(
        SampleCase{"Translation", {64, 0}, 0, {256, 256}, {256, 256}, coordinatesOf(384, 256)},
        SampleCase{"TranslationWrapsAround",
                   {0, 192},
                   0,
                   {256, 256},
                   {10, 300},
                   coordinatesOf(10, (300 + 384) % 512)},
        // Offset 44 scaled by 32 is 1408 past the centre: 1664 wraps to 128.
        SampleCase{"ZoomOut", {0, 0}, 0, {0, 256}, {300, 256}, coordinatesOf(128, 256)},
        // Near (255.73, 300.0): 73 % of the way from column 255 to 256, just above row 300
        // (its fraction rounds toward row 299): red 127.73, green 149.99, both truncated.
        SampleCase{"Rotation", {0, 0}, 64, {256, 256}, {300, 256}, rgba(127, 149, 0, 255)}),
    test::CaseName());

TEST(Transform2DTest, MatchesReferenceOnRandomParameters) {
  std::mt19937 rng(11);
  const auto range = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  // Size 1 masks every position to column 0, and 7, 30 and 45 exercise the folding that powers of
  // two never show.
  const int32_t sizes[] = {1, 2, 16, 32, 64, 7, 30, 45};
  for (int round = 0; round < 120; ++round) {
    const int32_t w = sizes[range(0, 7)], h = sizes[range(0, 7)];
    FixedBitmap input(w, h);
    test::fillRandom(input.bitmap(), rng);
    // Negative values reach the wrap-around branch and the truncating divisions; rotation covers
    // more than two turns either way.
    const Int2 translation{range(-300, 300), range(-300, 300)};
    const int32_t rotation = range(-600, 600);
    const Int2 zoom{range(-200, 700), range(-200, 700)};
    const Int2 centre{range(-100, 400), range(-100, 400)};
    Transform2D op;
    op.connectInput(&input);
    op.translation.setValue(translation);
    op.rotation.setValue(rotation);
    op.zoom.setValue(zoom);
    op.centre.setValue(centre);
    op.compute();
    ASSERT_EQ(test::firstDifference(
                  op.bitmap(), refTransform(input.bitmap(), translation, rotation, zoom, centre)),
              "")
        << "round " << round;
  }
}

// By the reference formula these zooms give an infinite horizontal factor and a vertical one of
// zero, so offsets can become infinite or NaN. Only completion and the width are checked, since
// the reference is not meant for such values.
TEST(Transform2DTest, HugeZoomStaysInsideTheSource) {
  FixedBitmap input(30, 20);
  Transform2D op;
  op.connectInput(&input);
  op.zoom.setValue({-100000, 2000000});
  op.rotation.setValue(77);
  op.compute();
  EXPECT_EQ(op.bitmap().width, 30);
}

// ---- ImageSize ----

std::vector<uint8_t> imageSizeRecord(int32_t width, int32_t height, int32_t filter) {
  // The record holds width and height as plain integers, followed by the filter as a constant
  // input.
  StreamWriter w;
  w.writeI32(width);
  w.writeI32(height);
  test::writeConstant(w, filter);
  return w.take();
}

// Returns void because the ASSERT macros need it. A failure ends only this helper; the calling
// test goes on.
void loadImageSize(ImageSize& op, int32_t width, int32_t height, int32_t filter) {
  const std::vector<uint8_t> bytes = imageSizeRecord(width, height, filter);
  StreamReader reader(bytes);
  test::loadPayload(op, reader);
  ASSERT_TRUE(reader.ok());
  // The load must consume the whole record, no less and no more.
  ASSERT_EQ(reader.cursor(), bytes.size());
}

TEST(ImageSizeTest, NearestDoublesEveryPixel) {
  FixedBitmap input(256, 256);
  std::mt19937 rng(8);
  test::fillRandom(input.bitmap(), rng);
  ImageSize op;
  op.connectInput(&input);
  loadImageSize(op, 512, 512, 0);
  op.invalidate();
  op.compute();
  ASSERT_EQ(op.bitmap().width, 512);
  for (int32_t y = 0; y < 512; ++y) {
    for (int32_t x = 0; x < 512; ++x) {
      // The step is 32768, half a source pixel, so output columns 0 and 1 both read source column
      // 0.
      ASSERT_EQ(pixelAt(op.bitmap(), x, y), input.at(x / 2, y / 2)) << x << " " << y;
    }
  }
}

TEST(ImageSizeTest, BilinearClampsAtTheLastColumn) {
  FixedBitmap input(256, 256, rgba(0, 0, 0, 255));
  // Only the last column is coloured, so mixing in column 0 would halve the values at column 511.
  for (int32_t y = 0; y < 256; ++y) input.at(255, y) = rgba(200, 100, 50, 255);
  ImageSize op;
  op.connectInput(&input);
  loadImageSize(op, 512, 512, 1);
  op.compute();
  // Column 511 lies halfway past source column 255: it repeats it instead of mixing in
  // column 0.
  EXPECT_EQ(pixelAt(op.bitmap(), 511, 10), rgba(200, 100, 50, 255));
  // Column 509 lies at 254.5: half black column 254, half column 255.
  EXPECT_EQ(pixelAt(op.bitmap(), 509, 10), rgba(100, 50, 25, 255));
}

struct KeepCase {
  const char* name;
  int32_t width, height;
  Color expected;
};
class ImageSizeKeepTest : public testing::TestWithParam<KeepCase> {};

// Filter 2 is neither nearest (0) nor bilinear (1). The input is filled with 9s, so any copied
// pixel would show.
TEST_P(ImageSizeKeepTest, UnknownFilterLeavesPixels) {
  FixedBitmap input(16, 16, rgba(9, 9, 9, 9));
  ImageSize op;
  op.connectInput(&input);
  loadImageSize(op, GetParam().width, GetParam().height, 2);
  op.compute();
  EXPECT_EQ(op.bitmap().width, GetParam().width);
  for (Color p : op.bitmap().pixels) ASSERT_EQ(p, GetParam().expected);
}

// The untouched pixels depend on the size: opaque black at 64x32, but zero in alpha too at
// 512x512.
INSTANTIATE_TEST_SUITE_P(Cases, ImageSizeKeepTest,
                         testing::Values(KeepCase{"OtherSize", 64, 32, rgba(0, 0, 0, 255)},
                                         KeepCase{"ConstructionSize", 512, 512, rgba(0, 0, 0, 0)}),
                         test::CaseName());

TEST(ImageSizeTest, EmptySizeYieldsEmptyBitmap) {
  FixedBitmap input(16, 16);
  ImageSize op;
  op.connectInput(&input);
  loadImageSize(op, 0, 0, 1);
  op.compute();
  EXPECT_FALSE(op.bitmap().hasPixels());
  // The operator must count as computed even though there was nothing to draw.
  EXPECT_FALSE(op.isDirty());
}

// The size comes from the record here, not the 512 that Transform2D falls back to; (19, 9) is the
// last pixel.
TEST(ImageSizeTest, NoInputIsOpaqueBlackAtItsOwnSize) {
  ImageSize op;
  loadImageSize(op, 20, 10, 0);
  op.compute();
  EXPECT_EQ(op.bitmap().width, 20);
  EXPECT_EQ(pixelAt(op.bitmap(), 19, 9), rgba(0, 0, 0, 255));
}

TEST(ImageSizeTest, MatchesReferenceOnRandomSizes) {
  std::mt19937 rng(12);
  const auto range = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int round = 0; round < 200; ++round) {
    // Sizes start at 1 because the reference divides by the output size; the ranges give both
    // enlarging and shrinking.
    FixedBitmap input(range(1, 50), range(1, 50));
    test::fillRandom(input.bitmap(), rng);
    const int32_t w = range(1, 80), h = range(1, 80), filter = range(0, 1);
    ImageSize op;
    op.connectInput(&input);
    loadImageSize(op, w, h, filter);
    op.compute();
    ASSERT_EQ(test::firstDifference(op.bitmap(), refImageSize(input.bitmap(), w, h, filter)), "")
        << "round " << round;
  }
}

// ---- Switch2D ----

struct SwitchCase {
  const char* name;
  int32_t index;
  int32_t expectedInput;
};
class Switch2DTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(Switch2DTest, PassesTheSelectedInput) {
  // Sizes differ as well as colours, so the output must also take on the selected input's size.
  FixedBitmap a(10, 10, rgba(1, 0, 0, 255)), b(20, 5, rgba(2, 0, 0, 255)),
      c(7, 3, rgba(3, 0, 0, 255));
  FixedBitmap* all[] = {&a, &b, &c};
  Switch2D op;
  for (FixedBitmap* input : all) op.connectInput(input);
  op.index.setValue(GetParam().index);
  op.compute();
  const PixelBuffer& expected = all[GetParam().expectedInput]->bitmap();
  EXPECT_EQ(test::firstDifference(op.bitmap(), expected), "");
}

// An index outside the inputs is clamped: with three connected, 5 selects input 2 and -3 selects
// input 0.
INSTANTIATE_TEST_SUITE_P(Cases, Switch2DTest,
                         testing::Values(SwitchCase{"First", 0, 0}, SwitchCase{"Second", 1, 1},
                                         SwitchCase{"Last", 2, 2},
                                         SwitchCase{"BeyondTheLastTakesTheLast", 5, 2},
                                         SwitchCase{"NegativeTakesTheFirst", -3, 0}),
                         test::CaseName());

// With nothing connected there is no input to clamp to, so the result is a black bitmap 512 wide.
TEST(Switch2DTest, NoInputIsOpaqueBlack) {
  Switch2D op;
  op.compute();
  EXPECT_EQ(op.bitmap().width, 512);
  EXPECT_EQ(pixelAt(op.bitmap(), 0, 0), rgba(0, 0, 0, 255));
}

}  // namespace
}  // namespace halvik
