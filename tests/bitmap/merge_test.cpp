/*
 * Checks the operator that merges layers onto its first input, by worked single pixels, by layer
 * placement and by random comparison with RefMerge. For each overlapping pixel the reference lets
 * the alpha rule decide which channels change and calls the blend function for them. The selection
 * and the alpha weights outlive a compute, so results can depend on earlier computes of the same
 * operator. The sequence tests therefore reuse one operator, and one reference beside it, over
 * several computes.
 */
#include "bitmap/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bitmap_fixtures.h"
#include "graph/value_operators.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::FixedBitmap;
using test::pixelAt;

// ---- Reference version, written plainly from the definitions ----

struct RefMerge {
  int function = 0, rule = 0;  // the selection, kept across computes
  // Weights for function 0, left behind by the last pixel whose rule forms them. They are members
  // and not locals because rule 1 reads them without setting them.
  int totalAlpha = 0, layerAlpha = 0;
  Color compare1, compare2;
  bool clampOn = true;

  int clamped(int64_t x) const {
    // Cut to 32 bits before clamping, so a value beyond the int32 range is clamped by its wrapped
    // sign.
    const int32_t wrapped = int32_t(x);
    if (clampOn) return std::clamp(wrapped, 0, 255);
    // With clamping off only the low byte stays: 10 - 20 = -10 becomes 246.
    return wrapped & 255;
  }

  int f(int a, int b, int c) const {
    switch (function) {
      case 0: {
        // A total of 0 gives weight 0 instead of a division by zero. The weight can pass 255 when
        // the layer's alpha exceeds the total, and the unsigned arithmetic below then wraps.
        const uint32_t w = totalAlpha == 0 ? 0 : uint32_t(layerAlpha * 255) / uint32_t(totalAlpha);
        return int32_t((255 - w) * uint32_t(a) / 255 + uint32_t(b) * w * 255 / 65025);
      }
      case 1:
        return (a * b) >> 8;
      case 2:
        return 255 - (((255 - b) * (255 - a)) >> 8);
      case 3:
        // The base value, not the layer's, picks the half. Base 60 with layer 100 gives 6000 >> 7
        // = 46, and base 200 gives 255 - ((155 * 55) >> 7) = 189.
        return a < 128 ? (a * b) >> 7 : 255 - (((255 - b) * (255 - a)) >> 7);
      case 4:
        // The test for 255 avoids a division by zero. Results may far exceed a byte, such as 200 *
        // 256 / 55 = 930, and are brought back by clamped.
        return b == 255 ? 255 : (a * 256) / (255 - b);
      case 5:
        return a + b;
      case 6:
        return a - b;
      case 7:
        return a & b;
      case 8:
        return a | b;
      case 9:
        return a ^ b;
      case 10:
        return b == 0 ? a : a % b;
      case 11:
        return std::min(a, b);
      case 12:
        return std::max(a, b);
      case 13:
        return std::abs(a - b);
      default: {
        // Channels are reached by offset from r, so this relies on r, g, b and a lying next to
        // each other in that order.
        const uint8_t* first = &compare1.r;
        const uint8_t* second = &compare2.r;
        return a > b ? first[c] : second[c];
      }
    }
  }

  Color pixel(Color A, Color B) {
    const int a[4] = {A.r, A.g, A.b, A.a}, b[4] = {B.r, B.g, B.b, B.a};
    int out[4] = {a[0], a[1], a[2], a[3]};
    switch (rule) {
      case 0:
      case 4:
        // The weights must be set before f is called, as function 0 reads them. Rule 4 differs in
        // keeping the base alpha both as total and as result.
        totalAlpha = rule == 0 ? 255 - (((255 - b[3]) * (255 - a[3])) >> 8) : a[3];
        layerAlpha = b[3];
        for (int c = 0; c < 3; ++c) {
          // Multiplied as unsigned so that an overflow wraps, then shifted as signed so that a
          // negative blend stays negative.
          const int32_t product = int32_t(uint32_t(f(a[c], b[c], c)) * uint32_t(b[3]));
          out[c] = clamped(int64_t(product >> 8) + (((255 - b[3]) * a[c]) >> 8));
        }
        out[3] = rule == 0 ? totalAlpha : a[3];
        break;
      case 1:
        // Forms no weights, so function 0 works with whatever an earlier pixel or compute left.
        out[3] = clamped(f(a[3], b[3], 3));
        break;
      case 2:
        totalAlpha = 255 - (((255 - b[3]) * (255 - a[3])) >> 8);
        layerAlpha = b[3];
        // The alpha channel is blended with the combined alpha as total; its result then becomes
        // the total for the colour channels. Moving this below the loop would change function 0.
        totalAlpha = clamped(f(a[3], b[3], 3));
        for (int c = 0; c < 3; ++c) out[c] = clamped(f(a[c], b[c], c));
        out[3] = totalAlpha;
        break;
      case 3:
      case 5:
        totalAlpha = rule == 3 ? (a[3] * b[3]) >> 8 : b[3];
        layerAlpha = b[3];
        for (int c = 0; c < 3; ++c) out[c] = clamped(f(a[c], b[c], c));
        out[3] = rule == 3 ? totalAlpha : b[3];
        break;
      default:
        // The layer's red acts as a mask on the base alpha. The blend function is not called and
        // the weights stay as they were.
        out[3] = clamped((a[3] * b[0]) / 255);
        break;
    }
    return Color{uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2]), uint8_t(out[3])};
  }

  // One compute over copies of the input buffers.
  PixelBuffer run(const std::vector<const PixelBuffer*>& in, int functionParam, int ruleParam,
                  Int2 offset) {
    PixelBuffer P = *in[0];
    // Returns before the parameters are taken over, so a compute with one input leaves the
    // selection unchanged.
    if (in.size() == 1) return P;
    // A value out of range keeps the previous selection instead of falling back to a default.
    if (functionParam >= 0 && functionParam <= 14) function = functionParam;
    if (ruleParam >= 0 && ruleParam <= 6) rule = ruleParam;
    for (size_t k = 1; k < in.size(); ++k) {
      const PixelBuffer& L = *in[k];
      for (int y = 0; y < P.height; ++y) {
        for (int x = 0; x < P.width; ++x) {
          // Centres the layer, then limits it so that at least one column stays covered on the
          // right, while on the left it may leave the picture entirely.
          const int ox = std::clamp(offset.x + (P.width - L.width) / 2, -L.width, P.width - 1);
          const int oy = std::clamp(offset.y + (P.height - L.height) / 2, -L.height, P.height - 1);
          const int lx = x - ox, ly = y - oy;
          if (lx < 0 || ly < 0 || lx >= L.width || ly >= L.height) continue;
          // Reads the base from P, so a later layer combines with the result of the earlier ones.
          // Pixels outside the overlap skip this call and leave the weights alone.
          P.row(y)[x] = pixel(P.row(y)[x], L.row(ly)[lx]);
        }
      }
    }
    return P;
  }
};

// ---- Pixel table ----

struct PixelCase {
  const char* name;
  int32_t function, rule, clamp;
  Color base, layer, expected;
};
class MergePixelTest : public testing::TestWithParam<PixelCase> {};

TEST_P(MergePixelTest, CombinesOnePixel) {
  const PixelCase& c = GetParam();
  FixedBitmap base(1, 1, c.base), layer(1, 1, c.layer);
  Merge merge;
  merge.connectInput(&base);
  merge.connectInput(&layer);
  merge.blendFunction.setValue(c.function);
  merge.alphaRule.setValue(c.rule);
  merge.clamp.setValue(c.clamp);
  merge.compute();
  // Compared as text so that a failure prints all four channels.
  EXPECT_EQ(test::describe(pixelAt(merge.bitmap(), 0, 0)), test::describe(c.expected));
}

constexpr Color kBase = rgba(200, 100, 50, 255);
constexpr Color kLayer = rgba(100, 200, 0, 128);

// NormalOver in red: the weight is 128, so f gives 127 * 200 / 255 + 100 * 128 / 255 = 99 + 50 =
// 149. The rule then gives (149 * 128 >> 8) + (127 * 200 >> 8) = 74 + 99 = 173.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergePixelTest,
    testing::Values(PixelCase{"NormalOver", 0, 0, 1, kBase, kLayer, rgba(173, 123, 36, 255)},
                    PixelCase{"MultiplyOver", 1, 0, 1, kBase, kLayer, rgba(138, 88, 24, 255)},
                    PixelCase{"ScreenLayerAlpha", 2, 5, 1, kBase, kLayer, rgba(222, 222, 51, 128)},
                    PixelCase{"AddLayerAlpha", 5, 5, 1, kBase, kLayer, rgba(255, 255, 50, 128)},
                    PixelCase{"DifferenceProductAlpha", 13, 3, 1, kBase, kLayer,
                              rgba(100, 100, 50, 127)},
                    PixelCase{"MultiplyAlphaOnly", 1, 1, 1, kBase, kLayer, rgba(200, 100, 50, 127)},
                    PixelCase{"RedMaskNormal", 0, 6, 1, kBase, kLayer, rgba(200, 100, 50, 100)},
                    PixelCase{"RedMaskXor", 9, 6, 1, kBase, kLayer, rgba(200, 100, 50, 100)},
                    PixelCase{"SubtractClamped", 6, 5, 1, rgba(10, 10, 10, 255),
                              rgba(20, 20, 20, 255), rgba(0, 0, 0, 255)},
                    PixelCase{"SubtractWrapped", 6, 5, 0, rgba(10, 10, 10, 255),
                              rgba(20, 20, 20, 255), rgba(246, 246, 246, 255)},
                    PixelCase{"CompareUsesColourBytes", 14, 5, 1, rgba(10, 200, 10, 255),
                              rgba(20, 20, 20, 255), rgba(255, 255, 255, 255)}),
    test::CaseName());

// ---- Layer placement ----

struct OffsetCase {
  const char* name;
  Int2 offset;
  int32_t firstColumn, lastColumn;  // changed columns of row 128; first > last: none
};
class MergeOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(MergeOffsetTest, ChangesOnlyTheOverlap) {
  FixedBitmap base(256, 256, rgba(0, 0, 0, 255));
  FixedBitmap layer(64, 64, rgba(0, 0, 0, 255));
  // Red runs from 1 to 64 over a base of 0, so a result pixel tells both whether it changed and
  // which layer column it came from.
  for (int32_t x = 0; x < 64; ++x) {
    for (int32_t y = 0; y < 64; ++y) layer.at(x, y) = rgba(uint8_t(x + 1), 0, 0, 255);
  }
  Merge merge;
  merge.connectInput(&base);
  merge.connectInput(&layer);
  merge.alphaRule.setValue(5);
  merge.offset.setValue(GetParam().offset);
  merge.compute();
  const OffsetCase& c = GetParam();
  for (int32_t x = 0; x < 256; ++x) {
    const bool changed = x >= c.firstColumn && x <= c.lastColumn;
    // The first changed column shows the layer's first column (red 1).
    ASSERT_EQ(pixelAt(merge.bitmap(), x, 128).r, changed ? x - c.firstColumn + 1 : 0) << x;
  }
  // Rows follow the same rule with a zero vertical offset: rows 96 to 159.
  const int32_t column = c.firstColumn <= c.lastColumn ? c.firstColumn : 0;
  EXPECT_EQ(pixelAt(merge.bitmap(), column, 95).r, 0);
  EXPECT_EQ(pixelAt(merge.bitmap(), column, 160).r, 0);
}

// Centring puts the left edge at (256 - 64) / 2 = 96. An offset of 300 would give 396 and is held
// at 255, leaving one column; -300 would give -204 and is held at -64, where nothing overlaps.
INSTANTIATE_TEST_SUITE_P(Cases, MergeOffsetTest,
                         testing::Values(OffsetCase{"Centred", {0, 0}, 96, 159},
                                         OffsetCase{"PastTheRightEdge", {100, 0}, 196, 255},
                                         OffsetCase{"ClampedToLastColumn", {300, 0}, 255, 255},
                                         OffsetCase{"PastTheLeftEdge", {-300, 0}, 1, 0}),
                         test::CaseName());

TEST(MergeTest, OneInputIsExactCopy) {
  FixedBitmap base(5, 3);
  std::mt19937 rng(3);
  test::fillRandom(base.bitmap(), rng);
  Merge merge;
  merge.connectInput(&base);
  merge.compute();
  EXPECT_EQ(test::firstDifference(merge.bitmap(), base.bitmap()), "");
  EXPECT_FALSE(merge.isDirty());
}

TEST(MergeTest, NoInputIsOpaqueBlack) {
  Merge merge;
  merge.compute();
  EXPECT_EQ(merge.bitmap().width, 512);
  EXPECT_EQ(pixelAt(merge.bitmap(), 7, 9), rgba(0, 0, 0, 255));
}

// Adding in turn gives 10 + 5 + 1 = 16 in red; combining the third input with the first alone
// would give 11.
TEST(MergeTest, ThirdInputCombinesWithTheResultOfTheFirstTwo) {
  FixedBitmap a(1, 1, rgba(10, 20, 30, 255)), b(1, 1, rgba(5, 5, 5, 255)),
      c(1, 1, rgba(1, 1, 1, 255));
  Merge merge;
  merge.connectInput(&a);
  merge.connectInput(&b);
  merge.connectInput(&c);
  merge.blendFunction.setValue(5);  // add
  merge.alphaRule.setValue(5);
  merge.compute();
  EXPECT_EQ(pixelAt(merge.bitmap(), 0, 0), rgba(16, 26, 36, 255));
}

TEST(MergeTest, OutOfRangeSelectionKeepsThePreviousOne) {
  // Red lies above and green below the overlay's threshold of 128, so both halves of that function
  // are checked.
  FixedBitmap base(1, 1, rgba(200, 60, 0, 255)), layer(1, 1, rgba(100, 100, 100, 255));
  Merge merge;
  merge.connectInput(&base);
  merge.connectInput(&layer);
  merge.alphaRule.setValue(5);
  merge.blendFunction.setValue(3);  // overlay
  // This compute stores the valid selection; without it the later out-of-range values would fall
  // back on the initial one.
  merge.compute();
  const Color overlay = pixelAt(merge.bitmap(), 0, 0);
  merge.blendFunction.setValue(20);
  merge.alphaRule.setValue(-1);
  merge.compute();
  EXPECT_EQ(pixelAt(merge.bitmap(), 0, 0), overlay);
  EXPECT_EQ(overlay, rgba(255 - ((155 * 55) >> 7), (60 * 100) >> 7, 0, 255));
}

// Only a first input decides the picture; a later one of another class leaves the base as it was.
TEST(MergeTest, LayerOfAnotherClassIsSkipped) {
  FixedBitmap base(2, 2, rgba(1, 2, 3, 255));
  FloatOperator notABitmap(1.0f);
  Merge merge;
  merge.connectInput(&base);
  merge.connectInput(&notABitmap);
  merge.compute();
  EXPECT_EQ(test::firstDifference(merge.bitmap(), base.bitmap()), "");
}

// The normal function reads the weights the last alpha-forming rule left, also in a later
// compute with a rule that forms none.
TEST(MergeTest, NormalUnderAlphaOnlyRuleReadsTheLastWeights) {
  FixedBitmap base(1, 1, rgba(0, 0, 0, 200)), layer(1, 1, rgba(0, 0, 0, 100));
  Merge merge;
  merge.connectInput(&base);
  merge.connectInput(&layer);
  // Without clamping the low byte of the wrapped result stays visible, where clamping could hide
  // it behind 0 or 255.
  merge.clamp.setValue(0);
  merge.alphaRule.setValue(1);
  merge.compute();  // weights 0, 0: w = 0, alpha = (255 * 200) / 255
  EXPECT_EQ(pixelAt(merge.bitmap(), 0, 0).a, 200);
  merge.alphaRule.setValue(3);  // leaves total (200 * 100) >> 8 = 78, layer 100
  merge.compute();
  merge.alphaRule.setValue(1);
  merge.compute();  // w = 100 * 255 / 78 = 326 wraps: (255 - 326) * 200 / 255 + ...
  const uint32_t w = 326;
  // The first quotient is 16842953 after wrapping and the second 127; their sum has the low byte
  // 72.
  const uint8_t expected = uint8_t((255u - w) * 200u / 255u + 100u * w * 255u / 65025u);
  EXPECT_EQ(pixelAt(merge.bitmap(), 0, 0).a, expected);
}

// ---- Fast version against the reference ----

TEST(MergeReferenceTest, RandomSequencesOfComputes) {
  std::mt19937 rng(2024);
  const auto range = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int sequence = 0; sequence < 60; ++sequence) {
    const int inputCount = range(1, 4);
    // Held by pointer so that the bitmaps stay in place while the vector grows; the operator and
    // buffers keep their addresses.
    std::vector<std::unique_ptr<FixedBitmap>> inputs;
    std::vector<const PixelBuffer*> buffers;
    Merge merge;
    for (int i = 0; i < inputCount; ++i) {
      inputs.push_back(std::make_unique<FixedBitmap>(range(1, 24), range(1, 24)));
      test::fillRandom(inputs.back()->bitmap(), rng);
      merge.connectInput(inputs.back().get());
      buffers.push_back(&inputs.back()->bitmap());
    }
    // Created once per sequence beside the operator, so both start from the same state and carry
    // it through the same six computes.
    RefMerge ref;
    for (int round = 0; round < 6; ++round) {
      // The function and rule ranges overshoot the valid 0 to 14 and 0 to 6 on both sides, to
      // exercise the kept selection. A clamp of 2 checks that nonzero values count as on.
      const int function = range(-2, 16), rule = range(-2, 8), clamp = range(0, 2);
      const Int2 offset{range(-30, 30), range(-30, 30)};
      const Color c1 = Color::fromPacked(rng()), c2 = Color::fromPacked(rng());
      merge.blendFunction.setValue(function);
      merge.alphaRule.setValue(rule);
      merge.clamp.setValue(clamp);
      merge.compareColour1.setValue(c1);
      merge.compareColour2.setValue(c2);
      merge.offset.setValue(offset);
      merge.compute();
      ref.clampOn = clamp != 0;
      ref.compare1 = c1;
      ref.compare2 = c2;
      const PixelBuffer expected = ref.run(buffers, function, rule, offset);
      // The message prints the selection in force, which can differ from the values drawn for this
      // round.
      ASSERT_EQ(test::firstDifference(merge.bitmap(), expected), "")
          << "sequence " << sequence << " round " << round << " function " << ref.function
          << " rule " << ref.rule;
    }
  }
}

}  // namespace
}  // namespace halvik
