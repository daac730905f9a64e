/*
 * Exercises operators that compute values on demand and pass changes on to whatever depends on
 * them. Setting a value marks an operator dirty and walks its dependents; reading it brings the
 * value up to date and clears the mark. The tests follow that cycle through single inputs, vector
 * and colour components, resolved links and animation curves driven by a timeline. They also pin
 * down number conversion, the byte layout of value records and the growth and copying of the list
 * type that holds the wiring.
 */
#include "graph/value_operators.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "curve_fixtures.h"
#include "graph/animation.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// Passing this to the parameter registers it with the owner, so changes to the vector reach the
// owner and loading the owner also loads the vector.
class Owner : public Operator {
 public:
  int32_t typeId() const override { return 999; }
  Vector3FloatOperator position{this, "position", {0, 0, 0}};
};

TEST(FloatOperatorTest, FreshValueIsCleanAfterReading) {
  FloatOperator f(0.25f);
  EXPECT_TRUE(f.isDirty());
  EXPECT_EQ(f.value(), 0.25f);
  EXPECT_FALSE(f.isDirty());
}

// Records the operators a change reaches, in the order it reaches them (pre-order).
class Recorder : public FloatOperator {
 public:
  Recorder(std::vector<const Recorder*>& log) : log_(log) {}
  // The entry goes in before the base call, because that call recurses into the dependents and
  // would otherwise log them first. An unchanged count means this was a repeat visit within the
  // same change, so the entry at slot is taken out again; calls still counts it.
  void invalidate() override {
    const int32_t before = changeCount();
    const size_t slot = log_.size();
    log_.push_back(this);
    ++calls;
    FloatOperator::invalidate();
    if (changeCount() == before) log_.erase(log_.begin() + ptrdiff_t(slot));
  }
  int calls = 0;

 private:
  // Shared by all recorders of a test, so it must outlive them.
  std::vector<const Recorder*>& log_;
};

TEST(FloatOperatorTest, SetValueInvalidatesEveryDependentOnceDepthFirst) {
  std::vector<const Recorder*> log;
  Recorder f(log), a(log), b(log), c(log), d(log);
  f.dependents.append(&a);
  f.dependents.append(&b);
  a.dependents.append(&c);
  b.dependents.append(&c);  // c is reachable along two paths
  c.dependents.append(&d);
  // Cleans f alone. The others have never been read, yet the change must still reach them, so a
  // dirty mark cannot be what stops the walk.
  f.value();
  f.setValue(0.25f);
  EXPECT_TRUE(f.isDirty());
  EXPECT_EQ(log, (std::vector<const Recorder*>{&f, &a, &c, &d, &b}));
  for (const Recorder* r : {&f, &a, &b, &c, &d}) EXPECT_EQ(r->changeCount(), 2);
  // A second change reaches them all again.
  f.setValue(0.5f);
  // Five more entries. f was still dirty from the first change, which must not swallow the second.
  EXPECT_EQ(log.size(), 10u);
  EXPECT_EQ(d.changeCount(), 3);
}

// A ladder of diamonds (each rung's operator feeds two that join in the next rung) has 2^n
// paths from its foot to its top: a change must cost one visit per edge, not per path.
TEST(FloatOperatorTest, ALadderOfDiamondsIsInvalidatedInLinearTime) {
  // With 60 rungs a walk along every path would take about 2^60 visits and never finish; the log
  // instead ends with 1 + 3 * 60 = 181 entries.
  constexpr int kRungs = 60;
  std::vector<const Recorder*> log;
  std::vector<std::unique_ptr<Recorder>> ops;
  ops.push_back(std::make_unique<Recorder>(log));
  Recorder* foot = ops.back().get();
  Recorder* rung = foot;
  for (int i = 0; i < kRungs; ++i) {
    auto left = std::make_unique<Recorder>(log), right = std::make_unique<Recorder>(log),
         join = std::make_unique<Recorder>(log);
    rung->dependents.append(left.get());
    rung->dependents.append(right.get());
    left->dependents.append(join.get());
    right->dependents.append(join.get());
    rung = join.get();
    // The dependents hold raw pointers. Moving the unique_ptr leaves the operator at its address,
    // so they stay valid while ops keeps it alive.
    ops.push_back(std::move(left));
    ops.push_back(std::move(right));
    ops.push_back(std::move(join));
  }
  foot->setValue(1.0f);
  EXPECT_TRUE(rung->isDirty());
  EXPECT_EQ(log.size(), ops.size());
  EXPECT_EQ(rung->calls, 2);  // once along each edge into it
  EXPECT_EQ(rung->changeCount(), 2);
}

// An input replaces the stored value only when it is the sole one; with two there is no single
// source to follow.
TEST(FloatOperatorTest, TwoInputsKeepStoredValue) {
  FloatOperator f(7.0f), a(1.0f), b(2.0f);
  f.connectInput(&a);
  f.connectInput(&b);
  EXPECT_EQ(f.value(), 7.0f);
}

struct IntRoundingCase {
  const char* name;
  float input;
  int32_t expected;
};
class IntRoundingTest : public testing::TestWithParam<IntRoundingCase> {};

TEST_P(IntRoundingTest, AddsHalfAndTruncatesTowardZero) {
  FloatOperator source(GetParam().input);
  IntOperator i(0);
  i.connectInput(&source);
  EXPECT_EQ(i.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntRoundingTest,
                         testing::Values(IntRoundingCase{"TwoAndAHalf", 2.5f, 3},
                                         IntRoundingCase{"JustBelow", 2.49f, 2},
                                         IntRoundingCase{"MinusHalf", -0.5f, 0},
                                         IntRoundingCase{"MinusPointSeven", -0.7f, 0},
                                         IntRoundingCase{"MinusOneAndAHalf", -1.5f, -1}),
                         test::CaseName());

struct ColorChannelCase {
  const char* name;
  int32_t channel;
  uint8_t expected;
};
class ColorLowBitsTest : public testing::TestWithParam<ColorChannelCase> {};

// No clamping: each channel keeps the low 8 bits of its int.
TEST_P(ColorLowBitsTest, RedChannel) {
  // 300 is 256 + 44, so 44 remains, and -1 has all low bits set, giving 255. Clamping would give
  // 255 and 0.
  ColorOperator color(nullptr, "colour", rgba(0, 0, 0, 255));
  color.red.setValue(GetParam().channel);
  EXPECT_EQ(color.value(), rgba(GetParam().expected, 0, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorLowBitsTest,
                         testing::Values(ColorChannelCase{"ThreeHundred", 300, 44},
                                         ColorChannelCase{"TwoFiftySix", 256, 0},
                                         ColorChannelCase{"MinusOne", -1, 255},
                                         ColorChannelCase{"InRange", 128, 128}),
                         test::CaseName());

TEST(ColorOperatorTest, SetValueTakesPackedRedInTheLowByte) {
  ColorOperator color(nullptr, "colour", rgba(0, 0, 0, 0));
  color.setValue(uint32_t(0x80402010));
  EXPECT_EQ(color.value(), rgba(0x10, 0x20, 0x40, 0x80));
}

// Each component is set as a change of its own that travels through the vector to the owner, so
// one setValue raises the owner's count by three.
TEST(CompositeTest, SetValueInvalidatesComponentsVectorAndOwner) {
  Owner owner;
  owner.markClean();
  const int32_t before = owner.changeCount();
  owner.position.setValue({1, 2, 3});
  EXPECT_TRUE(owner.isDirty());
  EXPECT_TRUE(owner.position.x.isDirty());
  EXPECT_EQ(owner.changeCount(), before + 3);  // once per component
  const Float3 v = owner.position.value();
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 3);
  ASSERT_EQ(owner.parameters().size(), 1u);
  EXPECT_EQ(owner.parameters()[0], &owner.position);
}

// The list grows when an append would fill it, not once it is full: 31 elements fit in 32 slots,
// and the 32nd moves the capacity to 64.
TEST(DynArrayTest, GrowsAtTheThirtySecondElement) {
  DynArray<Operator*> list;
  for (int i = 0; i < 31; ++i) list.append(nullptr);
  EXPECT_EQ(list.capacity(), 32);
  list.append(nullptr);
  EXPECT_EQ(list.capacity(), 64);
}

// Inserting shifts the rest up to 9, 1, 2, 3; removing index 3 then drops the 3 and leaves 2 last.
TEST(DynArrayTest, InsertAtFrontAndRemoveLast) {
  DynArray<int> list;
  list.append(1);
  list.append(2);
  list.append(3);
  list.insert(0, 9);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list[0], 9);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[3], 3);
  list.removeAt(3);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list[2], 2);
}

// If the copy shared storage, writing 5 to it would show up in list[0].
TEST(DynArrayTest, CopyHasItsOwnElements) {
  DynArray<int> list;
  list.append(1);
  list.append(2);
  DynArray<int> copy(list);
  copy[0] = 5;
  copy.append(3);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(copy.count(), 3);
  EXPECT_EQ(copy[1], 2);
}

// ---- Links ----

TEST(LinkTest, LinkedIntFollowsItsTarget) {
  FloatOperator target(2.5f);
  IntOperator linked(0);
  linked.linkIndex = 1;
  // linkIndex selects from this table; resolving connects the target as input and registers the
  // operator as its dependent, which is how the later setValue marks it dirty.
  Operator* const items[] = {nullptr, &target};
  linked.resolveLinks(items);
  ASSERT_EQ(target.dependents.count(), 1);
  EXPECT_EQ(target.dependents[0], &linked);
  EXPECT_EQ(linked.value(), 3);
  target.setValue(-1.5f);
  EXPECT_TRUE(linked.isDirty());
  EXPECT_EQ(linked.value(), -1);
}

// linkIndex keeps its default here, so the table's target must not be picked up.
TEST(LinkTest, NoLinkLeavesTheOperatorUnwired) {
  FloatOperator target(2.5f);
  FloatOperator unlinked(1.0f);
  Operator* const items[] = {nullptr, &target};
  unlinked.resolveLinks(items);
  EXPECT_EQ(unlinked.inputs.count(), 0);
  EXPECT_EQ(unlinked.value(), 1.0f);
}

// Untrusted wiring: a single input that is not a float operator is ignored.
TEST(LinkTest, InputOfTheWrongClassKeepsTheValue) {
  Owner notAFloat;
  FloatOperator f(4.0f);
  IntOperator i(9);
  f.connectInput(&notAFloat);
  i.connectInput(&notAFloat);
  EXPECT_EQ(f.value(), 4.0f);
  EXPECT_EQ(i.value(), 9);
}

// ---- Value records ----

TEST(ValueRecordTest, ConstantRecordsSetEveryComponent) {
  Owner owner;
  StreamWriter w;
  // Mode 0 is followed by one float per component: 1 + 3 * 4 = 13 bytes.
  w.writeU8(0);
  w.writeF32(1.0f);
  w.writeF32(-2.0f);
  w.writeF32(0.5f);
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  test::loadPayload(owner, reader);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.cursor(), 13u);
  const Float3 v = owner.position.value();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(v.z, 0.5f);
}

TEST(ValueRecordTest, LinkedRecordStoresTheIndex) {
  IntOperator value(0);
  // Mode 2, then the index as a little-endian 32-bit integer. Loading only stores it; the wiring
  // waits for resolveLinks.
  const std::vector<uint8_t> bytes = {2, 7, 0, 0, 0};
  StreamReader reader(bytes);
  test::loadPayload(value, reader);
  EXPECT_EQ(value.linkIndex, 7);
  EXPECT_EQ(reader.cursor(), 5u);
}

// An unknown mode is one byte and keeps the default; the next record follows it directly.
TEST(ValueRecordTest, UnknownModeKeepsTheDefault) {
  IntOperator first(5), second(6);
  // The 3 is the first operator's unknown mode. The second then reads mode 0 and the integer 9,
  // which works only if the first consumed exactly one byte.
  const std::vector<uint8_t> bytes = {3, 0, 9, 0, 0, 0};
  StreamReader reader(bytes);
  test::loadPayload(first, reader);
  EXPECT_EQ(reader.cursor(), 1u);
  test::loadPayload(second, reader);
  EXPECT_EQ(first.value(), 5);
  EXPECT_EQ(second.value(), 9);
  EXPECT_EQ(reader.cursor(), bytes.size());
}

// An animated vector: one curve per component, all driven by one new time source that the
// timeline sets.
TEST(ValueRecordTest, AnimatedVectorSharesOneTimeSource) {
  Timeline line;
  Owner owner;
  StreamWriter w;
  w.writeU8(1);
  test::writeAnimationRecord(w, 0, 0, 0, {{0, 0}, {1, 10}});
  test::writeAnimationRecord(w, 0, 0, 0, {{0, 0}, {1, 20}});
  // The leading 2 selects a curve that holds its earlier key: at 0.5 s z is still 3, where a
  // linear ramp would give 16.5.
  test::writeAnimationRecord(w, 2, 0, 0, {{0, 3}, {1, 30}});
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  test::loadPayload(owner, reader);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.cursor(), bytes.size());
  FloatOperator* source = owner.position.timeSource();
  ASSERT_NE(source, nullptr);
  timeReceiversOf(owner, line.timeReceivers);
  // Three curves depend on the source, but it is listed once, so setting the time reaches it once.
  ASSERT_EQ(line.timeReceivers.count(), 1);
  EXPECT_EQ(line.timeReceivers[0], source);
  EXPECT_EQ(source->dependents.count(), 3);
  EXPECT_EQ(owner.position.x.curve()->inputs[0], source);

  // Cleaned first so that the dirty mark below can only come from setTime, passed on through
  // source, curves and vector.
  owner.markClean();
  line.setTime(0.5f);
  EXPECT_TRUE(owner.isDirty());
  const Float3 v = owner.position.value();
  EXPECT_EQ(v.x, 5.0f);
  EXPECT_EQ(v.y, 10.0f);
  EXPECT_EQ(v.z, 3.0f);
}

}  // namespace
}  // namespace halvik
