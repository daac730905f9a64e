#include "graph/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "curve_fixtures.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "support/case_name.h"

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

// ---- Three-key spline (0 s, 0), (1 s, 1), (2 s, 0) ----

TEST(SplineCurveTest, ThreeKeysTangentsAndValues) {
  TimedCurve c(kSpline, kHold, kHold, {{0, 0}, {1, 1}, {2, 0}});
  EXPECT_EQ(c.at(0.5f), 0.6875f);
  const AnimationKeys& k = c.curve.keys;
  EXPECT_EQ(k[0].outTangent, 1.5f);
  EXPECT_EQ(k[1].inTangent, 0.0f);
  EXPECT_EQ(k[1].outTangent, 0.0f);
  EXPECT_EQ(k[2].inTangent, -1.5f);
  EXPECT_EQ(c.at(1.5f), 0.6875f);
  EXPECT_EQ(c.at(1.0f), 1.0f);
}

// Tangents of the middle key of three, from the tension/continuity/bias formulas; the
// values are exact in binary so any change of a factor shows.
struct TangentCase {
  const char* name;
  Key a, b, c;
  float expectedIn, expectedOut;
};

class MiddleTangentTest : public testing::TestWithParam<TangentCase> {};

TEST_P(MiddleTangentTest, IncomingAndOutgoing) {
  const TangentCase& t = GetParam();
  TCBInterpolator_ tcb;
  const auto key = [](const Key& k) {
    return AnimationKey{k.time, k.value, k.tension, k.continuity, k.bias};
  };
  EXPECT_EQ(tcb.incomingTangent(key(t.a), key(t.b), key(t.c)), t.expectedIn);
  EXPECT_EQ(tcb.outgoingTangent(key(t.a), key(t.b), key(t.c)), t.expectedOut);
}

const TangentCase kTangentCases[] = {
    {"EvenSpacing", {0, 0}, {1, 1}, {2, 3}, 1.5f, 1.5f},
    {"Tension", {0, 0}, {1, 1, 0.5f}, {2, 3}, 0.75f, 0.75f},
    {"Bias", {0, 0}, {1, 1, 0, 0, 0.5f}, {2, 3}, 1.25f, 1.25f},
    {"Continuity", {0, 0}, {1, 1, 0, 0.5f}, {2, 3}, 1.75f, 1.25f},
    {"UnevenSpacing", {0, 0}, {1, 1}, {4, 4}, 1.0f, 3.0f},
    {"UnevenSpacingWithContinuity", {0, 0}, {1, 1, 0, 0.5f}, {4, 4}, 1.875f, 1.875f},
};

INSTANTIATE_TEST_SUITE_P(Cases, MiddleTangentTest, testing::ValuesIn(kTangentCases),
                         test::CaseName());

TEST(SplineCurveTest, EndTangentsUseTheirKeysTension) {
  TCBInterpolator_ tcb;
  AnimationKeys keys = {{0, 0, 0.5f}, {2, 10, 0.25f}};
  tcb.prepare(keys);
  EXPECT_EQ(keys[0].outTangent, 5.0f);
  EXPECT_EQ(keys[1].inTangent, 7.5f);
  EXPECT_EQ(tcb.firstKeyTangent(1.0f, keys[0], keys[1]), 7.25f);   // (15 - 0.5) * 0.5
  EXPECT_EQ(tcb.lastKeyTangent(1.0f, keys[0], keys[1]), 10.875f);  // (15 - 0.5) * 0.75
}

TEST(SplineCurveTest, PrepareRunsAgainOnlyAfterInvalidate) {
  TimedCurve c(kSpline, kHold, kHold, {{0, 0}, {1, 1}, {2, 0}});
  EXPECT_FALSE(c.curve.tangentsReady);
  EXPECT_EQ(c.at(0.5f), 0.6875f);
  EXPECT_TRUE(c.curve.tangentsReady);

  // A second evaluation without a change must not prepare again.
  c.curve.keys[0].outTangent = 99.0f;
  EXPECT_EQ(c.curve.value(), 0.6875f);
  EXPECT_EQ(c.curve.keys[0].outTangent, 99.0f);

  // Any change of the time invalidates the curve, which clears the tangents.
  c.time.setValue(0.5f);
  EXPECT_FALSE(c.curve.tangentsReady);
  EXPECT_EQ(c.curve.value(), 0.6875f);
  EXPECT_EQ(c.curve.keys[0].outTangent, 1.5f);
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

TEST(CurveTest, WithoutInputReadsTheTimelineTime) {
  timeline().reset();
  AnimationOperator curve;
  curve.keys = {{0, 0}, {2, 10}};
  timeline().setTime(1.0f);
  EXPECT_EQ(curve.value(), 5.0f);
  timeline().reset();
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
  curve.load(reader);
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
  EXPECT_EQ(curve.keys[1].inTangent, 0.0f);
  EXPECT_EQ(curve.keys[1].outTangent, 0.0f);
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
  curve.load(reader);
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
  curve.load(reader);
  curve.connectInput(&time);
  time.setValue(-0.5f);
  EXPECT_EQ(curve.value(), 7.5f);  // cycle before
  time.setValue(3.0f);
  EXPECT_EQ(curve.value(), 15.0f);  // cycle with offset after
}

}  // namespace
}  // namespace halvik
