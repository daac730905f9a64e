// The float math operators against their formulas, and BeatPulse against the envelope
// written out per case.
#include "graph/float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "graph/project_world.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// Constant float inputs for an operator under test.
struct Inputs {
  // The operators under test keep the plain pointers they are given, so the values sit behind
  // unique_ptr: growth of the vector moves the pointers, not the FloatOperators.
  std::vector<std::unique_ptr<FloatOperator>> values;
  // Appends to what is connected already, so repeated calls give the inputs in call order.
  // FloatMix depends on that order.
  void connect(Operator& op, std::initializer_list<float> list) {
    for (float v : list) {
      values.push_back(std::make_unique<FloatOperator>(v));
      op.connectInput(values.back().get());
    }
  }
};

// ---- FloatAdd, FloatMultiply, FloatMix, FloatClamp ----

struct FoldCase {
  const char* name;
  std::vector<float> inputs;
  float parameter;  // offset / factor
  // The expected results: parameter plus the inputs, and parameter times the inputs.
  float sum, product;
};

class FoldTest : public testing::TestWithParam<FoldCase> {};

// Both operators get the same numbers but separate FloatOperators. The comparison is exact, which
// works because the numbers of the table have exact binary forms.
TEST_P(FoldTest, AddsAndMultipliesEveryInput) {
  const FoldCase& c = GetParam();
  FloatAdd add;
  FloatMultiply multiply;
  Inputs owned;
  for (float v : c.inputs) {
    owned.connect(add, {v});
    owned.connect(multiply, {v});
  }
  add.offset.setValue(c.parameter);
  multiply.factor.setValue(c.parameter);
  EXPECT_EQ(add.value(), c.sum);
  EXPECT_EQ(multiply.value(), c.product);
}

// ThreeInputs: 1 - 2 + 4 with offset 2 is 5, and 1 * -2 * 4 with factor 2 is -16. Without inputs
// the sum starts at 0 and the product at 1, which leaves the parameter.
const FoldCase kFoldCases[] = {
    {"NoInputsGiveTheParameter", {}, 0.5f, 0.5f, 0.5f},
    {"OneInput", {3.0f}, 0.5f, 3.5f, 1.5f},
    {"ThreeInputs", {1.0f, -2.0f, 4.0f}, 2.0f, 5.0f, -16.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, FoldTest, testing::ValuesIn(kFoldCases), test::CaseName());

// The plain Operator takes the first place, so the sum has to go on past it to reach b.
TEST(FloatAddTest, AnInputThatIsNoFloatCountsAsZeroAndAChangeOfAnInputIsSeen) {
  FloatAdd add;
  Operator notAFloat;
  FloatOperator b(2.0f);
  add.connectInput(&notAFloat);
  add.connectInput(&b);
  EXPECT_EQ(add.value(), 2.0f);
  b.setValue(5.0f);
  // Asked before the next value(), so it shows the state that the change of b alone has caused.
  EXPECT_TRUE(add.isDirty());
  EXPECT_EQ(add.value(), 5.0f);
}

struct MixCase {
  const char* name;
  std::vector<float> inputs;
  float amount;
  float expected;
};

class MixTest : public testing::TestWithParam<MixCase> {};

// Expects first + (second - first) * amount, with an absent input taken as 0.
TEST_P(MixTest, BlendsFromTheFirstToTheSecond) {
  const MixCase& c = GetParam();
  FloatMix mix;
  Inputs owned;
  for (float v : c.inputs) owned.connect(mix, {v});
  mix.amount.setValue(c.amount);
  EXPECT_EQ(mix.value(), c.expected);
}

// Quarter: 2 + 8 * 0.25 = 4. Beyond: 2 + 8 * 1.5 = 14, as the amount is not limited to 0 .. 1.
// With the second missing: 2 + (0 - 2) * 0.25 = 1.5.
const MixCase kMixCases[] = {
    {"AmountZeroIsTheFirst", {2.0f, 10.0f}, 0.0f, 2.0f},
    {"AmountOneIsTheSecond", {2.0f, 10.0f}, 1.0f, 10.0f},
    {"Quarter", {2.0f, 10.0f}, 0.25f, 4.0f},
    {"BeyondExtrapolates", {2.0f, 10.0f}, 1.5f, 14.0f},
    {"MissingSecondCountsAsZero", {2.0f}, 0.25f, 1.5f},
    {"NoInputs", {}, 0.5f, 0.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, MixTest, testing::ValuesIn(kMixCases), test::CaseName());

struct ClampCase {
  const char* name;
  // nullopt connects nothing at all, which is a different case from a connected 0.
  std::optional<float> input;
  float low, high;
  float expected;
};

class ClampTest : public testing::TestWithParam<ClampCase> {};

TEST_P(ClampTest, HoldsTheInputWithinTheRange) {
  const ClampCase& c = GetParam();
  FloatClamp clamp;
  Inputs owned;
  if (c.input) owned.connect(clamp, {*c.input});
  clamp.low.setValue(c.low);
  clamp.high.setValue(c.high);
  EXPECT_EQ(clamp.value(), c.expected);
}

// With low 2 above high 1, the input 0.5 is raised to 2 and then cut to 1, so the upper limit
// wins. An absent input is 0, raised here to the low of 0.5.
const ClampCase kClampCases[] = {
    {"Inside", 0.25f, 0.0f, 1.0f, 0.25f},
    {"Below", -3.0f, 0.0f, 1.0f, 0.0f},
    {"Above", 3.0f, 0.0f, 1.0f, 1.0f},
    {"LowAboveHighGivesHigh", 0.5f, 2.0f, 1.0f, 1.0f},
    {"NoInputIsZeroClamped", std::nullopt, 0.5f, 1.0f, 0.5f},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClampTest, testing::ValuesIn(kClampCases), test::CaseName());

// ---- FloatRemap ----

struct RemapCase {
  const char* name;
  float input;
  // x is the start and y the end of a range; the end may lie below the start.
  Float2 from, to;
  // 0 lets the result run past the target range, 1 holds it inside.
  int32_t clamp;
  float expected;
};

class RemapTest : public testing::TestWithParam<RemapCase> {};

TEST_P(RemapTest, MapsOneRangeOntoTheOther) {
  const RemapCase& c = GetParam();
  FloatRemap remap;
  Inputs owned;
  owned.connect(remap, {c.input});
  remap.from.setValue(c.from);
  remap.to.setValue(c.to);
  remap.clamp.setValue(c.clamp);
  // Allows a few units in the last place, since the mapping divides.
  EXPECT_FLOAT_EQ(remap.value(), c.expected);
}

// ReversedSource: (0.25 - 1) / (0 - 1) = 0.75 of the way, so 10 + 0.75 * 10 = 17.5. An empty
// source {1, 1} would divide by zero; the start of the target is the answer instead.
const RemapCase kRemapCases[] = {
    {"Middle", 0.5f, {0, 1}, {10, 20}, 0, 15.0f},
    {"WaveOntoScale", -1.0f, {-1, 1}, {0.5f, 2}, 0, 0.5f},
    {"ReversedSource", 0.25f, {1, 0}, {10, 20}, 0, 17.5f},
    {"ReversedTarget", 0.25f, {0, 1}, {20, 10}, 0, 17.5f},
    {"BeyondGoesOn", 2.0f, {0, 1}, {10, 20}, 0, 30.0f},
    {"BeyondClamped", 2.0f, {0, 1}, {10, 20}, 1, 20.0f},
    {"BelowClamped", -2.0f, {0, 1}, {10, 20}, 1, 10.0f},
    {"EmptySourceGivesTheStart", 3.0f, {1, 1}, {10, 20}, 0, 10.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, RemapTest, testing::ValuesIn(kRemapCases), test::CaseName());

// ---- BeatPulse ----

struct PulseCase {
  const char* name;
  float time;
  // The defaults let a case name just the settings it is about.
  float every = 1.0f;
  // 0 counts the spacing in beats, 1 in bars.
  int32_t unit = 0;
  // Seconds until the pulse has fallen to 1/e of its height; 0 leaves the pulse at the exact
  // moment of the beat.
  float decay = 0.25f;
  // Shifts the pulses: 0.5 at 120 per minute puts the first one at 0.25 s, and before it the
  // envelope is 0.
  float offset = 0.0f;
  // 0 defers to the tempo of the project; a positive value wins over it.
  float beatsPerMinute = 0.0f;
  std::optional<Tempo> projectTempo;  // none: the project declares no tempo
  double expected = 0.0;              // the envelope, 0 .. 1 (low 0, high 1)
};

class BeatPulseTest : public testing::TestWithParam<PulseCase> {};

// The expected value is exp(-t / decay), with t the seconds since the last pulse. At 90 per minute
// a beat lasts 0.667 s, so a bar of three is 2 s and time 2.5 lies 0.5 s after a pulse.
TEST_P(BeatPulseTest, FollowsTheEnvelope) {
  const PulseCase& c = GetParam();
  ProjectWorld world;
  world.tempo = c.projectTempo;
  BeatPulse pulse;
  // The pulse gets the address of the world, which is declared first and therefore outlives it.
  pulse.setWorld(&world);
  FloatOperator time(c.time);
  pulse.connectInput(&time);
  pulse.every.setValue(c.every);
  pulse.unit.setValue(c.unit);
  pulse.decay.setValue(c.decay);
  pulse.offset.setValue(c.offset);
  pulse.beatsPerMinute.setValue(c.beatsPerMinute);
  EXPECT_NEAR(pulse.value(), c.expected, 1e-6);

  // low and high scale the same envelope.
  pulse.low.setValue(2.0f);
  pulse.high.setValue(6.0f);
  // low + (high - low) * envelope. The tolerance grows by the same factor of 4 as the span.
  EXPECT_NEAR(pulse.value(), 2.0 + 4.0 * c.expected, 4e-6);
}

// Without a declared tempo a beat is 0.5 s (120 per minute) and a bar four beats.
const PulseCase kPulseCases[] = {
    {.name = "OnTheFirstBeat", .time = 0.0f, .expected = 1.0},
    {.name = "OneDecayAfter", .time = 0.25f, .expected = std::exp(-1.0)},
    {.name = "NextBeat", .time = 0.5f, .expected = 1.0},
    {.name = "JustBeforeABeat", .time = 0.499f, .expected = std::exp(-0.499 / 0.25)},
    {.name = "BarsAreFourBeats", .time = 1.0f, .unit = 1, .expected = std::exp(-4.0)},
    {.name = "EveryTwoBeats", .time = 0.75f, .every = 2.0f, .expected = std::exp(-3.0)},
    {.name = "HalfBeats", .time = 0.3f, .every = 0.5f, .expected = std::exp(-0.05 / 0.25)},
    {.name = "OffBeatNotYet", .time = 0.1f, .offset = 0.5f, .expected = 0.0},
    {.name = "OffBeat", .time = 0.3f, .offset = 0.5f, .expected = std::exp(-0.05 / 0.25)},
    {.name = "OwnTempo", .time = 0.5f, .beatsPerMinute = 60.0f, .expected = std::exp(-2.0)},
    {.name = "ProjectTempo",
     .time = 1.0f,
     .projectTempo = Tempo{90.0f, 3},
     .expected = std::exp(-(1.0 - 60.0 / 90.0) / 0.25)},
    {.name = "ProjectBarOfThree",
     .time = 2.5f,
     .unit = 1,
     .projectTempo = Tempo{90.0f, 3},
     .expected = std::exp(-0.5 / 0.25)},
    {.name = "OwnTempoOverridesTheProject",
     .time = 0.5f,
     .beatsPerMinute = 60.0f,
     .projectTempo = Tempo{90.0f, 3},
     .expected = std::exp(-2.0)},
    {.name = "NoDecayIsOnlyTheMoment", .time = 0.5f, .decay = 0.0f, .expected = 1.0},
    {.name = "NoDecayBetween", .time = 0.6f, .decay = 0.0f, .expected = 0.0},
    {.name = "NoSpacingNoPulse", .time = 0.5f, .every = 0.0f, .expected = 0.0},
    {.name = "BeforeTimeZero", .time = -0.25f, .expected = 0.0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BeatPulseTest, testing::ValuesIn(kPulseCases), test::CaseName());

// A missing time is not taken as time 0, where a pulse would stand at its full height.
TEST(BeatPulseTest, WithoutAnInputGivesLow) {
  BeatPulse pulse;
  pulse.low.setValue(0.5f);
  EXPECT_EQ(pulse.value(), 0.5f);
}

// Outside a project: 120 per minute; a change of the time is seen.
TEST(BeatPulseTest, WithoutAWorld) {
  BeatPulse pulse;
  FloatOperator time(0.0f);
  pulse.connectInput(&time);
  EXPECT_EQ(pulse.value(), 1.0f);
  // One default decay after the beat at 0, and still before the next beat at 0.5 s.
  time.setValue(0.25f);
  EXPECT_TRUE(pulse.isDirty());
  EXPECT_NEAR(pulse.value(), std::exp(-1.0), 1e-6);
}

}  // namespace
}  // namespace halvik
