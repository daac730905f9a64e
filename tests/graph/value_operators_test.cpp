#include <gtest/gtest.h>

#include "graph/value_operators.h"
#include "support/case_name.h"

namespace halvik {
namespace {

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

TEST(FloatOperatorTest, SetValueInvalidatesEveryDependentOncePerPath) {
  FloatOperator f(0.25f);
  FloatOperator a, b, c;
  f.dependents.append(&a);
  f.dependents.append(&b);
  a.dependents.append(&c);
  b.dependents.append(&c);  // c is reachable along two paths
  f.value();
  f.setValue(0.25f);
  EXPECT_TRUE(f.isDirty());
  EXPECT_EQ(f.changeCount(), 2);
  EXPECT_EQ(a.changeCount(), 2);
  EXPECT_EQ(b.changeCount(), 2);
  EXPECT_EQ(c.changeCount(), 3);
}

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

TEST(ColorOperatorTest, KeepsLowEightBits) {
  ColorOperator color(nullptr, "colour", rgba(0, 0, 0, 255));
  color.red.setValue(300);
  color.green.setValue(-1);
  const Color c = color.value();
  EXPECT_EQ(c.r, 44);
  EXPECT_EQ(c.g, 255);
}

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

TEST(DynArrayTest, GrowsAtTheThirtySecondElement) {
  DynArray<Operator*> list;
  for (int i = 0; i < 31; ++i) list.append(nullptr);
  EXPECT_EQ(list.capacity(), 32);
  list.append(nullptr);
  EXPECT_EQ(list.capacity(), 64);
}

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

}  // namespace
}  // namespace halvik
