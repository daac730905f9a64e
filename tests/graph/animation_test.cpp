#include "graph/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve_fixtures.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

using test::Key;
using test::TimedCurve;

constexpr int32_t kLinear = 0, kSpline = 1, kStep = 2;
constexpr int32_t kHold = 0, kCycle = 1, kCycleWithOffset = 2, kOscillate = 3;

// ---- Values of two-key curves, keys (0 s, 0) and (2 s, 10) ----

struct CurveValueCase {
  const char* name;
  int32_t interpolator;
  int32_t mapping;  // before and after
  float time;
  float expected;
};

class TwoKeyCurveTest : public testing::TestWithParam<CurveValueCase> {};

TEST_P(TwoKeyCurveTest, Value) {
  const CurveValueCase& c = GetParam();
  TimedCurve curve(c.interpolator, c.mapping, c.mapping, {{0, 0}, {2, 10}});
  EXPECT_EQ(curve.at(c.time), c.expected);
}

const CurveValueCase kTwoKeyCases[] = {
    {"LinearInside", kLinear, kHold, 0.5f, 2.5f},
    {"HoldBefore", kLinear, kHold, -1.0f, 0.0f},
    {"HoldAfter", kLinear, kHold, 3.0f, 10.0f},
    {"ExactFirstKey", kLinear, kCycleWithOffset, 0.0f, 0.0f},
    {"ExactLastKey", kLinear, kCycleWithOffset, 2.0f, 10.0f},
    {"CycleAfter", kLinear, kCycle, 3.0f, 5.0f},
    {"CycleBefore", kLinear, kCycle, -0.5f, 7.5f},
    {"CycleWholePeriodAfter", kLinear, kCycle, 4.0f, 0.0f},
    {"CycleSecondPeriodAfter", kLinear, kCycle, 5.0f, 5.0f},
    {"CycleWithOffsetAfter", kLinear, kCycleWithOffset, 3.0f, 15.0f},
    {"CycleWithOffsetBefore", kLinear, kCycleWithOffset, -0.5f, -2.5f},
    {"CycleWithOffsetWholePeriodAfter", kLinear, kCycleWithOffset, 4.0f, 20.0f},
    {"CycleWithOffsetWholePeriodBefore", kLinear, kCycleWithOffset, -2.0f, -10.0f},
    {"OscillateAfter", kLinear, kOscillate, 3.0f, 5.0f},
    {"OscillateBefore", kLinear, kOscillate, -0.5f, 2.5f},
    {"OscillateWholePeriodAfter", kLinear, kOscillate, 4.0f, 0.0f},
    {"OscillateSecondPeriodBefore", kLinear, kOscillate, -2.5f, 7.5f},
    {"SplineIsLinearQuarter", kSpline, kHold, 0.5f, 2.5f},
    {"SplineIsLinearHalf", kSpline, kHold, 1.0f, 5.0f},
    {"StepHoldsLeftKey", kStep, kHold, 1.999f, 0.0f},
    {"StepAtLastKey", kStep, kHold, 2.0f, 10.0f},
    {"UnknownInterpolatorIsLinear", 7, kHold, 0.5f, 2.5f},
    {"UnknownMappingHolds", kLinear, 9, 3.0f, 10.0f},
    {"NegativeMappingHolds", kLinear, -1, -3.0f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, TwoKeyCurveTest, testing::ValuesIn(kTwoKeyCases), test::CaseName());

// ---- Spline slopes ----

// A spline segment is a cubic in time, so the four-point one-sided difference over quarter
// segments gives its slope at either end exactly, up to the float rounding of the samples.
// Slopes are in value units per second.
float slopeArriving(TimedCurve& c, float keyTime, float gap) {
  const float h = gap / 4;
  return float((11.0 * c.at(keyTime) - 18.0 * c.at(keyTime - h) + 9.0 * c.at(keyTime - 2 * h) -
                2.0 * c.at(keyTime - 3 * h)) /
               (6.0 * h));
}

float slopeLeaving(TimedCurve& c, float keyTime, float gap) {
  const float h = gap / 4;
  return float((-11.0 * c.at(keyTime) + 18.0 * c.at(keyTime + h) - 9.0 * c.at(keyTime + 2 * h) +
                2.0 * c.at(keyTime + 3 * h)) /
               (6.0 * h));
}

constexpr float kSlopeTolerance = 1e-4f;

// Keys (0 s, 0), (1 s, 1), (2 s, 0): a symmetric hump, flat at its top.
TEST(SplineCurveTest, ThreeKeysValuesAndSlopes) {
  TimedCurve c(kSpline, kHold, kHold, {{0, 0}, {1, 1}, {2, 0}});
  EXPECT_EQ(c.at(0.5f), 0.6875f);
  EXPECT_EQ(c.at(1.0f), 1.0f);
  EXPECT_EQ(c.at(1.5f), 0.6875f);
  EXPECT_NEAR(slopeLeaving(c, 0, 1), 1.5f, kSlopeTolerance);
  EXPECT_NEAR(slopeArriving(c, 1, 1), 0.0f, kSlopeTolerance);
  EXPECT_NEAR(slopeLeaving(c, 1, 1), 0.0f, kSlopeTolerance);
  EXPECT_NEAR(slopeArriving(c, 2, 1), -1.5f, kSlopeTolerance);
}

// The slopes either side of the middle key of three, from the tension/continuity/bias
// formulas: the tangents those formulas give are exact in binary, so any change of a factor
// shows. A tangent spans its segment, so the slope is the tangent over the segment's length.
struct MiddleKeyCase {
  const char* name;
  Key a, b, c;
  float arriving, leaving;  // value units per second
};

class MiddleKeySlopeTest : public testing::TestWithParam<MiddleKeyCase> {};

TEST_P(MiddleKeySlopeTest, ArrivingAndLeaving) {
  const MiddleKeyCase& k = GetParam();
  TimedCurve c(kSpline, kHold, kHold, {k.a, k.b, k.c});
  EXPECT_NEAR(slopeArriving(c, k.b.time, k.b.time - k.a.time), k.arriving, kSlopeTolerance);
  EXPECT_NEAR(slopeLeaving(c, k.b.time, k.c.time - k.b.time), k.leaving, kSlopeTolerance);
}

const MiddleKeyCase kMiddleKeyCases[] = {
    {"EvenSpacing", {0, 0}, {1, 1}, {2, 3}, 1.5f, 1.5f},
    {"Tension", {0, 0}, {1, 1, 0.5f}, {2, 3}, 0.75f, 0.75f},
    {"Bias", {0, 0}, {1, 1, 0, 0, 0.5f}, {2, 3}, 1.25f, 1.25f},
    {"Continuity", {0, 0}, {1, 1, 0, 0.5f}, {2, 3}, 1.75f, 1.25f},
    // Tangents 1 and 3 over segments of 1 s and 3 s: the same slope on both sides.
    {"UnevenSpacing", {0, 0}, {1, 1}, {4, 4}, 1.0f, 1.0f},
    // Tangents 1.875 and 1.875 over 1 s and 3 s.
    {"UnevenSpacingWithContinuity", {0, 0}, {1, 1, 0, 0.5f}, {4, 4}, 1.875f, 0.625f},
};

INSTANTIATE_TEST_SUITE_P(Cases, MiddleKeySlopeTest, testing::ValuesIn(kMiddleKeyCases),
                         test::CaseName());

TEST(SplineCurveTest, EndSlopesUseTheirKeysTension) {
  // Two keys: the difference of the values scaled by each end's tension, over 2 s.
  TimedCurve two(kSpline, kHold, kHold, {{0, 0, 0.5f}, {2, 10, 0.25f}});
  EXPECT_NEAR(slopeLeaving(two, 0, 2), 2.5f, kSlopeTolerance);    // 10 * 0.5 / 2
  EXPECT_NEAR(slopeArriving(two, 2, 2), 3.75f, kSlopeTolerance);  // 10 * 0.75 / 2

  // Three keys: the end tangents lean on the middle key's (1.5 on both sides here).
  TimedCurve three(kSpline, kHold, kHold, {{0, 0, 0.5f}, {1, 1}, {2, 3, 0.25f}});
  EXPECT_NEAR(slopeLeaving(three, 0, 1), 0.375f, kSlopeTolerance);    // (1.5 - 0.75) * 0.5
  EXPECT_NEAR(slopeArriving(three, 2, 1), 1.6875f, kSlopeTolerance);  // (3 - 0.75) * 0.75
}

// The tangents follow the keys: an edited key list, once the curve is invalidated, gives the
// values of the new keys, not those of the old tangents.
TEST(SplineCurveTest, EditedKeysTakeEffectAfterInvalidate) {
  TimedCurve c(kSpline, kHold, kHold, {{0, 0}, {1, 1}, {2, 0}});
  EXPECT_EQ(c.at(0.5f), 0.6875f);
  c.curve.keys[2].value = 2.0f;  // keys (0, 0), (1, 1), (2, 2): a straight line
  c.curve.invalidate();
  EXPECT_EQ(c.at(0.5f), 0.5f);
  EXPECT_EQ(c.at(1.5f), 1.5f);
}

// ---- Degenerate key lists ----

struct OneKeyCase {
  const char* name;
  int32_t interpolator;
  int32_t mapping;
};

class OneKeyCurveTest : public testing::TestWithParam<OneKeyCase> {};

TEST_P(OneKeyCurveTest, SameValueAtEveryTime) {
  TimedCurve c(GetParam().interpolator, GetParam().mapping, GetParam().mapping, {{1, 4.5f}});
  for (float t : {-10.0f, 0.0f, 1.0f, 1.5f, 100.0f}) EXPECT_EQ(c.at(t), 4.5f) << "t = " << t;
}

const OneKeyCase kOneKeyCases[] = {
    {"LinearHold", kLinear, kHold},
    {"SplineCycle", kSpline, kCycle},
    {"StepCycleWithOffset", kStep, kCycleWithOffset},
    {"LinearOscillate", kLinear, kOscillate},
};

INSTANTIATE_TEST_SUITE_P(Cases, OneKeyCurveTest, testing::ValuesIn(kOneKeyCases), test::CaseName());

TEST(CurveTest, NoKeysGiveZero) {
  TimedCurve c(kSpline, kCycle, kOscillate, {});
  EXPECT_EQ(c.at(3.0f), 0.0f);
}

// Keys that span no time cannot be folded; the curve then holds instead of giving NaN.
TEST(CurveTest, ZeroSpanKeysHoldOutside) {
  for (int32_t mapping : {kCycle, kCycleWithOffset, kOscillate}) {
    TimedCurve c(kLinear, mapping, mapping, {{1, 2}, {1, 8}});
    EXPECT_EQ(c.at(0.0f), 2.0f) << "mapping " << mapping;
    EXPECT_EQ(c.at(3.0f), 8.0f) << "mapping " << mapping;
  }
}

TEST(CurveTest, NaNTimeGivesAFiniteValue) {
  TimedCurve c(kLinear, kCycle, kCycle, {{0, 0}, {2, 10}});
  EXPECT_FALSE(std::isnan(c.at(std::numeric_limits<float>::quiet_NaN())));
}

TEST(CurveTest, WithoutInputStandsAtTimeZero) {
  AnimationOperator curve;
  curve.keys = {{0, 4}, {2, 10}};
  EXPECT_EQ(curve.value(), 4.0f);
}

TEST(CurveTest, InvalidateReachesTheAnimatedValue) {
  TimedCurve c(kLinear, kHold, kHold, {{0, 0}, {2, 10}});
  FloatOperator parameter(0.0f);
  parameter.connectInput(&c.curve);
  c.time.setValue(1.0f);
  EXPECT_EQ(parameter.value(), 5.0f);
  c.time.setValue(1.5f);
  EXPECT_TRUE(parameter.isDirty());
  EXPECT_EQ(parameter.value(), 7.5f);
}

// ---- The animation record ----

TEST(CurveLoadTest, ReadsExactlyOneRecord) {
  StreamWriter w;
  test::writeAnimationRecord(w, kSpline, kCycle, kOscillate,
                             {{0, 1, 0.1f, 0.2f, 0.3f}, {2, 3, 0.4f, 0.5f, 0.6f}});
  w.writeU8(0xAB);  // the next record
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  AnimationOperator curve;
  test::loadPayload(curve, reader);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.cursor(), 16u + 2u * 20u);
  EXPECT_EQ(curve.interpolatorKind, kSpline);
  EXPECT_EQ(curve.beforeMapping, kCycle);
  EXPECT_EQ(curve.afterMapping, kOscillate);
  ASSERT_EQ(curve.keys.size(), 2u);
  EXPECT_EQ(curve.keys[1].time, 2.0f);
  EXPECT_EQ(curve.keys[1].value, 3.0f);
  EXPECT_EQ(curve.keys[1].tension, 0.4f);
  EXPECT_EQ(curve.keys[1].continuity, 0.5f);
  EXPECT_EQ(curve.keys[1].bias, 0.6f);
  EXPECT_EQ(curve.typeId(), 1);
  EXPECT_TRUE(curve.parameters().empty());
}

TEST(CurveLoadTest, NegativeKeyCountMeansNone) {
  StreamWriter w;
  w.writeI32(kLinear);
  w.writeI32(kHold);
  w.writeI32(kHold);
  w.writeI32(-3);
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  AnimationOperator curve;
  test::loadPayload(curve, reader);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.cursor(), 16u);
  EXPECT_TRUE(curve.keys.empty());
}

TEST(CurveLoadTest, LoadedKindsDriveEvaluation) {
  StreamWriter w;
  test::writeAnimationRecord(w, kLinear, kCycle, kCycleWithOffset, {{0, 0}, {2, 10}});
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  FloatOperator time(0.0f);
  AnimationOperator curve;
  test::loadPayload(curve, reader);
  curve.connectInput(&time);
  time.setValue(-0.5f);
  EXPECT_EQ(curve.value(), 7.5f);  // cycle before
  time.setValue(3.0f);
  EXPECT_EQ(curve.value(), 15.0f);  // cycle with offset after
}

}  // namespace
}  // namespace halvik
