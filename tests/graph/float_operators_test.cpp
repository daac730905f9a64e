/*
 * Checks the float-valued generators and the class descriptions they are registered with. Most
 * tests connect constant FloatOperators as inputs, set parameters and compare value() with a
 * table; those that change an input afterwards also ask isDirty() before they read again.
 * LocalTime gets its value from a Timeline that has collected it as a time receiver. The stream
 * tests write records with StreamWriter and read them through loadPayload(); a linked parameter
 * also needs resolveLinks() before its value is read. The last tests look classes up in an
 * OperatorRegistry by type id.
 */
#include "graph/float_operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/noise_lattice.h"
#include "graph/operator_registry.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// ---- Sinus ----

struct SinusCase {
  const char* name;
  float time;
  float expected;
};

class SinusTest : public testing::TestWithParam<SinusCase> {};

TEST_P(SinusTest, DefaultsOverTime) {
  FloatOperator time(GetParam().time);
  Sinus sinus;
  sinus.connectInput(&time);
  // The tolerance is tight enough to tell the float frequency from the double one: their results
  // at t = 1 differ by about 4e-10.
  EXPECT_NEAR(sinus.value(), GetParam().expected, 5e-11);
}

// 3.1415 is not pi: at t = 1 the sine has not quite reached its zero. The frequency is the
// float nearest 3.1415 (the double 3.1415 would give 0.0000926536).
const SinusCase kSinusCases[] = {
    {"Zero", 0.0f, 0.0f},
    {"Half", 0.5f, 1.0f},
    {"One", 1.0f, 0.0000926574f},
};

INSTANTIATE_TEST_SUITE_P(Cases, SinusTest, testing::ValuesIn(kSinusCases), test::CaseName());

// At t = 0.5 the sine is about 1e-9 short of 1 and rounds to 1 as a float, so 2 * 1 + 0.25 can be
// compared exactly.
TEST(SinusTest, AmplitudeAndOffset) {
  FloatOperator time(0.5f);
  Sinus sinus;
  sinus.amplitude.setValue(2.0f);
  sinus.offset.setValue(0.25f);
  sinus.connectInput(&time);
  EXPECT_EQ(sinus.value(), 2.25f);
}

TEST(SinusTest, WithoutInputGivesTheOffset) {
  Sinus sinus;
  sinus.offset.setValue(0.75f);
  EXPECT_EQ(sinus.value(), 0.75f);
}

TEST(SinusTest, FollowsItsTimeInput) {
  FloatOperator time(0.0f);
  Sinus sinus;
  sinus.connectInput(&time);
  EXPECT_EQ(sinus.value(), 0.0f);
  time.setValue(0.5f);
  // Asked before the read, while the change of the time has not been taken up yet.
  EXPECT_TRUE(sinus.isDirty());
  EXPECT_EQ(sinus.value(), 1.0f);
}

// ---- PerlinNoise1D ----

struct NoiseCase {
  const char* name;
  float time;
  int32_t octaves;
  int32_t seed;
  float speed;
  // The noise of -1 .. 1 is mapped onto this range.
  float low, high;
  float expected;
};

class PerlinNoise1DTest : public testing::TestWithParam<NoiseCase> {};

// Compares exactly, so a change in the order or the precision of the arithmetic shows up here.
TEST_P(PerlinNoise1DTest, Value) {
  const NoiseCase& c = GetParam();
  FloatOperator time(c.time);
  PerlinNoise1D noise;
  noise.octaves.setValue(c.octaves);
  noise.seed.setValue(c.seed);
  noise.speed.setValue(c.speed);
  noise.low.setValue(c.low);
  noise.high.setValue(c.high);
  noise.connectInput(&time);
  EXPECT_EQ(noise.value(), c.expected);
}

const NoiseCase kNoiseCases[] = {
    {"DefaultsAtZero", 0.0f, 1, 0, 1.0f, -1.0f, 1.0f, -0.28179097f},
    {"DefaultsAtHalf", 0.5f, 1, 0, 1.0f, -1.0f, 1.0f, -0.25408202f},
    {"DefaultsAtOne", 1.0f, 1, 0, 1.0f, -1.0f, 1.0f, -0.22637308f},
    {"TwoOctaves", 0.5f, 2, 0, 1.0f, -1.0f, 1.0f, -0.24482159f},
    {"TwoOctavesZeroToTen", 0.5f, 2, 0, 1.0f, 0.0f, 10.0f, 3.7758920f},
    // The lattice of the noise bitmap: seed 100 at (0, 0).
    {"SeedHundred", 0.0f, 1, 100, 1.0f, -1.0f, 1.0f, -0.14186692f},
    {"SpeedDoublesTheInput", 0.5f, 1, 0, 2.0f, -1.0f, 1.0f, -0.22637308f},
};

INSTANTIATE_TEST_SUITE_P(Cases, PerlinNoise1DTest, testing::ValuesIn(kNoiseCases),
                         test::CaseName());

// Below zero the lattice cell is the one to the left (floor, not truncation).
TEST(PerlinNoise1DTest, NegativeTimeUsesTheCellToTheLeft) {
  // -0.5 lies halfway between the lattice points -1 and 0; truncation would start from 0 instead.
  FloatOperator time(-0.5f);
  PerlinNoise1D noise;
  noise.connectInput(&time);
  const float left = latticeValue(-1, 0, 0);
  const float right = latticeValue(0, 0, 0);
  // The blend runs in double and is rounded to float once at the end. Float arithmetic throughout
  // could differ in the last bit and fail the exact comparison.
  EXPECT_EQ(noise.value(), float((double(right) - left) * 0.5 + left));
  // On a lattice point the fraction is 0, so the value of that point comes out unchanged.
  time.setValue(-1.0f);
  EXPECT_EQ(noise.value(), left);
}

// Unlike Sinus, which falls back to its offset, the noise computes nothing without a time and
// returns what was last stored.
TEST(PerlinNoise1DTest, WithoutInputKeepsItsValue) {
  PerlinNoise1D noise;
  EXPECT_EQ(noise.value(), 0.0f);
  noise.setValue(3.0f);
  EXPECT_EQ(noise.value(), 3.0f);
}

// ---- SwitchFloat ----

struct SwitchCase {
  const char* name;
  int32_t index;
  // How many of the three prepared inputs are connected, counted from the first.
  int inputCount;
  float expected;
};

class SwitchFloatTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchFloatTest, PassesTheChosenInput) {
  const SwitchCase& c = GetParam();
  FloatOperator inputs[3] = {FloatOperator(10.0f), FloatOperator(20.0f), FloatOperator(30.0f)};
  SwitchFloat sw;
  // A value that none of the inputs has, so that a kept value can be told from a passed one.
  sw.setValue(-1.0f);
  sw.index.setValue(c.index);
  for (int i = 0; i < c.inputCount; ++i) sw.connectInput(&inputs[i]);
  EXPECT_EQ(sw.value(), c.expected);
}

// The index is held within the inputs there are: with three, 7 becomes 2 and -2 becomes 0. Without
// inputs there is nothing to choose.
const SwitchCase kSwitchCases[] = {
    {"First", 0, 3, 10.0f},
    {"Second", 1, 3, 20.0f},
    {"IndexPastTheEndTakesTheLast", 7, 3, 30.0f},
    {"NegativeIndexTakesTheFirst", -2, 3, 10.0f},
    {"NoInputsKeepsTheValue", 0, 0, -1.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwitchFloatTest, testing::ValuesIn(kSwitchCases), test::CaseName());

TEST(SwitchFloatTest, FollowsTheChosenInput) {
  FloatOperator a(1.0f), b(2.0f);
  SwitchFloat sw;
  sw.connectInput(&a);
  sw.connectInput(&b);
  sw.index.setValue(1);
  EXPECT_EQ(sw.value(), 2.0f);
  b.setValue(5.0f);
  EXPECT_TRUE(sw.isDirty());
  EXPECT_EQ(sw.value(), 5.0f);
  // A change of the index has to be followed as well as a change of the chosen input.
  sw.index.setValue(0);
  EXPECT_EQ(sw.value(), 1.0f);
}

// ---- LocalTime ----

// A LocalTime is a clock by its class description; a Sinus, though float-valued, is not.
TEST(LocalTimeTest, IsAClockOfTheTimelineByItsClass) {
  Timeline line;
  LocalTime first, second;
  Sinus notAClock;
  // timeReceiversOf() appends to the list it is given. The Sinus stands between the clocks to show
  // that it is passed over and that the order is kept.
  for (Operator* op : std::initializer_list<Operator*>{&first, &notAClock, &second}) {
    timeReceiversOf(*op, line.timeReceivers);
  }
  ASSERT_EQ(line.timeReceivers.count(), 2);
  EXPECT_EQ(line.timeReceivers[0], &first);
  EXPECT_EQ(line.timeReceivers[1], &second);

  line.setTime(2.5f);
  EXPECT_EQ(first.value(), 2.5f);
  EXPECT_EQ(second.value(), 2.5f);
}

// ---- Stream records ----

// The generators' records are their parameters only; the float's own value is not read.
TEST(FloatGeneratorLoadTest, SinusReadsItsParameterRecords) {
  StreamWriter w;
  for (float v : {2.0f, 4.0f, 0.5f}) {
    // Mode 0 announces a constant, whose four bytes follow. The records come in the order
    // amplitude, frequency, offset.
    w.writeU8(0);
    w.writeF32(v);
  }
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  Sinus sinus;
  test::loadPayload(sinus, reader);
  ASSERT_TRUE(reader.ok());
  // Three records of five bytes make 15; a fourth record for the own value would run past the end.
  EXPECT_EQ(reader.cursor(), bytes.size());
  EXPECT_EQ(sinus.amplitude.value(), 2.0f);
  EXPECT_EQ(sinus.frequency.value(), 4.0f);
  EXPECT_EQ(sinus.offset.value(), 0.5f);
  EXPECT_EQ(sinus.storedValue, 0.0f);
}

TEST(FloatGeneratorLoadTest, LocalTimeReadsNothing) {
  // Five bytes are enough for one constant record, so a LocalTime that did read its value would
  // move the cursor.
  const std::vector<uint8_t> bytes = {0, 0, 0, 0, 0};
  StreamReader reader(bytes);
  LocalTime local;
  test::loadPayload(local, reader);
  EXPECT_EQ(reader.cursor(), 0u);
}

// Links of the generators' parameters are resolved (their own link index stays unused).
TEST(FloatGeneratorLoadTest, ResolvesParameterLinks) {
  StreamWriter w;
  // Mode 2 is followed by an index instead of a value.
  w.writeU8(2);  // amplitude linked to item 1
  w.writeI32(1);
  w.writeU8(0);
  w.writeF32(3.1415f);
  w.writeU8(0);
  w.writeF32(0.0f);
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  Sinus sinus;
  test::loadPayload(sinus, reader);
  FloatOperator target(3.0f);
  // Link indices count from 1, so slot 0 stays empty and the index can be used directly.
  Operator* const items[] = {nullptr, &target};
  // Loading has stored just the index; this step turns it into the operator, and must come before
  // the value is read.
  sinus.resolveLinks(items);
  // The sine is 1 here, so the result is the linked amplitude itself.
  FloatOperator time(0.5f);
  sinus.connectInput(&time);
  EXPECT_EQ(sinus.value(), 3.0f);
  // The link stays live: the new value of the target arrives without loading or resolving again.
  target.setValue(-2.0f);
  EXPECT_EQ(sinus.value(), -2.0f);
}

// ---- Class descriptions ----

struct DescriptionCase {
  // Serves as the name of the case and as the class name that the description must carry.
  const char* name;
  int32_t typeId;
  PayloadShape shape;
  // In the order in which the operator lists them, which the comparison includes.
  std::vector<std::string> parameterNames;
};

class GraphClassTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(GraphClassTest, RegisteredWithItsParameters) {
  const DescriptionCase& c = GetParam();
  OperatorRegistry registry;
  registerGraphOperators(registry);
  const OperatorClass* description = registry.find(c.typeId);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description->className, c.name);
  EXPECT_EQ(description->payloadShape, c.shape);
  std::unique_ptr<Operator> op = registry.create(c.typeId);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->typeId(), c.typeId);
  std::vector<std::string> names;
  // The cast relies on the parameters of these classes being ValueOperators.
  for (Operator* p : op->parameters()) names.push_back(static_cast<ValueOperator*>(p)->name());
  EXPECT_EQ(names, c.parameterNames);
}

// The type ids are the numbers that streams store for their nodes, so changing one here would
// change how streams are read.
const DescriptionCase kDescriptionCases[] = {
    {"FloatOperator", 4, PayloadShape::OwnValue, {}},
    {"Float2Adapter", 5, PayloadShape::None, {}},
    {"Float3Adapter", 6, PayloadShape::None, {}},
    {"LocalTime", 9, PayloadShape::None, {}},
    {"SwitchFloat", 10, PayloadShape::Parameters, {"index"}},
    {"PerlinNoise1D",
     45,
     PayloadShape::Parameters,
     {"persistence", "octaves", "seed", "speed", "low", "high"}},
    {"Sinus", 46, PayloadShape::Parameters, {"amplitude", "frequency", "offset"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GraphClassTest, testing::ValuesIn(kDescriptionCases),
                         test::CaseName());

// A clash would make streams read as another class: refused in every build, not only where
// assertions are on.
TEST(GraphClassTest, ARegistryRefusesATypeIdOrANameTakenAlready) {
  OperatorRegistry registry;
  registerGraphOperators(registry);
  OperatorClass sameId = classOf<Sinus>();
  sameId.className = "SinusAgain";
  // Caught by hand because the message is compared too: it has to name the newcomer, the id and
  // the class that holds it.
  try {
    registry.add(sameId);
    ADD_FAILURE() << "a taken type id was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "operator class SinusAgain (type id 46): the type id is taken by Sinus");
  }
  OperatorClass sameName = classOf<Sinus>();
  // A free id, so that the name alone clashes.
  sameName.typeId = 1299;
  EXPECT_THROW(registry.add(sameName), std::logic_error);
  // A refused class leaves no entry behind under its new id.
  EXPECT_EQ(registry.find(1299), nullptr);
}

// Id 1 belongs to no registered node. Both lookups answer with null and do not throw.
TEST(GraphClassTest, CurvesAreNotStreamNodes) {
  OperatorRegistry registry;
  registerGraphOperators(registry);
  EXPECT_EQ(registry.find(1), nullptr);
  EXPECT_EQ(registry.create(1), nullptr);
}

}  // namespace
}  // namespace halvik
