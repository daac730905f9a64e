/*
 * Checks the behaviour bitmap operators inherit: construction, sizing, invalidation and the
 * compute that runs when a class adds nothing of its own. The size follows the first input if that
 * is a bitmap and otherwise falls back to 512 by 512, and the resize then decides whether old
 * pixels survive. Two tables pin the integer arithmetic for laying one colour over another and for
 * coordinates in 256ths, with cases picked where rounding shows.
 */
#include "bitmap/bitmap_operator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bitmap/pixel_ops.h"
#include "graph/value_operators.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// Adds only a type id, so the tests run the base class's own compute, prepareSize and invalidate.
class PlainBitmap : public BitmapOperator {
 public:
  using BitmapOperator::BitmapOperator;
  int32_t typeId() const override { return 1000; }
};

// Also true for a buffer without pixels, so the tests check the size beside it.
bool allPixels(const PixelBuffer& b, Color c) {
  return std::all_of(b.pixels.begin(), b.pixels.end(), [c](Color p) { return p == c; });
}

TEST(BitmapOperatorTest, ConstructorClearsToTransparentBlack) {
  PlainBitmap op(16, 8);
  EXPECT_EQ(op.bitmap().width, 16);
  EXPECT_EQ(op.bitmap().height, 8);
  ASSERT_EQ(op.bitmap().pixels.size(), 128u);
  EXPECT_TRUE(allPixels(op.bitmap(), rgba(0, 0, 0, 0)));
  EXPECT_EQ(&op.bitmap(), &op.pixels());
}

// The 16 by 8 given at construction is lost, because compute sizes the bitmap again and finds no
// input to follow.
TEST(BitmapOperatorTest, ComputeWithoutInputIsOpaqueBlackAtDefaultSize) {
  PlainBitmap op(16, 8);
  op.compute();
  EXPECT_FALSE(op.isDirty());
  EXPECT_EQ(op.bitmap().width, 512);
  EXPECT_EQ(op.bitmap().height, 512);
  EXPECT_TRUE(allPixels(op.bitmap(), rgba(0, 0, 0, 255)));
}

TEST(BitmapOperatorTest, PrepareSizeFollowsFirstInput) {
  PlainBitmap source(300, 200), other(10, 10), op;
  op.connectInput(&source);
  op.connectInput(&other);
  op.prepareSize();
  EXPECT_EQ(op.bitmap().width, 300);
  EXPECT_EQ(op.bitmap().height, 200);
  EXPECT_EQ(op.bitmap().pixels.size(), 60000u);
}

TEST(BitmapOperatorTest, InvalidateResizesBeforePropagating) {
  PlainBitmap source(300, 200), op;
  op.connectInput(&source);
  // Read after connecting, so that only the change caused by invalidate is counted.
  const int32_t before = op.changeCount();
  source.invalidate();  // source takes the default size, then op follows it
  EXPECT_EQ(source.bitmap().width, 512);
  EXPECT_EQ(op.bitmap().width, 512);
  EXPECT_EQ(op.changeCount(), before + 1);
  EXPECT_TRUE(op.isDirty());
}

TEST(BitmapOperatorTest, FirstInputOfAnotherClassCountsAsNoInput) {
  FloatOperator notABitmap(1.0f);
  PlainBitmap op(16, 8);
  op.connectInput(&notABitmap);
  op.compute();
  EXPECT_EQ(op.bitmap().width, 512);
  EXPECT_TRUE(allPixels(op.bitmap(), rgba(0, 0, 0, 255)));
}

TEST(ResizeTest, SameSizeKeepsPixels) {
  PixelBuffer b;
  resize(b, 4, 4);
  b.pixels[5] = rgba(1, 2, 3, 4);
  resize(b, 4, 4);
  EXPECT_EQ(b.pixels[5], rgba(1, 2, 3, 4));
}

// Both 4 by 4 and 2 by 8 hold 16 pixels, so a resize that compared only pixel counts would keep
// the old pixel 5 and fail here.
TEST(ResizeTest, OtherSizeGivesOpaqueBlack) {
  PixelBuffer b;
  resize(b, 4, 4);
  b.pixels[5] = rgba(1, 2, 3, 4);
  resize(b, 2, 8);
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.height, 8);
  ASSERT_EQ(b.pixels.size(), 16u);
  EXPECT_TRUE(allPixels(b, rgba(0, 0, 0, 255)));
}

struct EmptySizeCase {
  const char* name;
  int32_t width, height;
};
class EmptySizeTest : public testing::TestWithParam<EmptySizeCase> {};

TEST_P(EmptySizeTest, HoldsNoStorageAndKeepsTheSize) {
  PixelBuffer b;
  // Gives the buffer storage first, so the second resize has something to drop.
  resize(b, 4, 4);
  resize(b, GetParam().width, GetParam().height);
  EXPECT_EQ(b.width, GetParam().width);
  EXPECT_EQ(b.height, GetParam().height);
  EXPECT_FALSE(b.hasPixels());
}

// Two negative sides multiply to a positive 25, so testing only the product would allocate. The
// last case asks for about 4.6e18 pixels and must end with no storage but the size recorded.
INSTANTIATE_TEST_SUITE_P(Cases, EmptySizeTest,
                         testing::Values(EmptySizeCase{"ZeroWidth", 0, 100},
                                         EmptySizeCase{"ZeroHeight", 100, 0},
                                         EmptySizeCase{"OneNegativeSide", -5, 10},
                                         EmptySizeCase{"TwoNegativeSides", -5, -5},
                                         EmptySizeCase{"TooLargeToAllocate", INT32_MAX, INT32_MAX}),
                         test::CaseName());

// An empty bitmap still counts as an input: op takes 0 by 7 instead of the default size.
TEST(BitmapOperatorTest, ComputeOnEmptySizeWritesNothing) {
  PlainBitmap source(0, 7), op;
  op.connectInput(&source);
  op.compute();
  EXPECT_EQ(op.bitmap().width, 0);
  EXPECT_EQ(op.bitmap().height, 7);
  EXPECT_FALSE(op.bitmap().hasPixels());
}

// The weight is passed in alpha; the generated colour's own alpha is 0 in these cases and must not
// affect the result.
struct ComposeCase {
  const char* name;
  Color source, generated;
  uint32_t alpha;
  Color expected;
};
class ComposeOverTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeOverTest, MatchesIntegerFormula) {
  const ComposeCase& c = GetParam();
  EXPECT_EQ(composeOver(c.source, c.generated, c.alpha), c.expected);
}

// With alpha 0 over a transparent source, q = (255 * 255) >> 8 = 254, so the output alpha is 255 -
// 254 = 1 and not 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeOverTest,
    testing::Values(ComposeCase{"OpaqueOverAnything", rgba(200, 100, 50, 30), rgba(10, 20, 30, 0),
                                255, rgba(10, 20, 30, 255)},
                    ComposeCase{"OpaqueOverTransparent", rgba(0, 0, 0, 0), rgba(10, 20, 30, 0), 255,
                                rgba(10, 20, 30, 255)},
                    ComposeCase{"TransparentOverOpaqueKeepsSource", rgba(100, 50, 25, 255),
                                rgba(10, 20, 30, 0), 0, rgba(100, 50, 25, 255)},
                    ComposeCase{"TransparentOverTransparentGivesAlphaOne", rgba(0, 0, 0, 0),
                                rgba(10, 20, 30, 0), 0, rgba(0, 0, 0, 1)},
                    // q = (127 * 255) >> 8 = 126, out alpha 129, t = 128 * 255 / 129 = 253.
                    ComposeCase{"HalfOverTransparent", rgba(0, 0, 0, 0), rgba(200, 100, 50, 0), 128,
                                rgba(198, 99, 49, 129)},
                    // q = (127 * 55) >> 8 = 27, out alpha 228, t = 143; 100*143/255 + 200*112/255.
                    ComposeCase{"HalfOverPartial", rgba(200, 200, 200, 200), rgba(100, 100, 100, 0),
                                128, rgba(143, 143, 143, 228)}),
    test::CaseName());

struct RelativeCase {
  const char* name;
  int32_t value, extent, expected;
};
class RelativeTest : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeTest, ScalesBy256thsTruncatingTowardZero) {
  EXPECT_EQ(relativeToPixels(GetParam().value, GetParam().extent), GetParam().expected);
}

// For -1 of 300 the quotient is -300 / 256 = -1.17, which gives -1; an arithmetic shift would
// round down to -2. Values past 256 are not clamped, as 300 of 256 stays 300.
INSTANTIATE_TEST_SUITE_P(Cases, RelativeTest,
                         testing::Values(RelativeCase{"Quarter512", 64, 512, 128},
                                         RelativeCase{"Quarter256", 64, 256, 64},
                                         RelativeCase{"Negative", -64, 512, -128},
                                         RelativeCase{"NegativeTruncates", -1, 300, -1},
                                         RelativeCase{"Middle", 128, 300, 150},
                                         RelativeCase{"PositiveTruncates", 1, 300, 1},
                                         RelativeCase{"BeyondTheEdge", 300, 256, 300}),
                         test::CaseName());

}  // namespace
}  // namespace halvik
