/*
 * Checks, for each class in the table, that a registry filled by registerBitmapOperators both
 * describes it and builds it. One type id leads to the description and to a new operator, and the
 * test compares the class name, the id the operator reports, its width and its parameter names
 * with the table row. Each test fills a registry of its own, so no state passes between the cases.
 */
#include "bitmap/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "graph/value_operators.h"
#include "support/case_name.h"

namespace halvik {
namespace {

struct ClassCase {
  const char* name;
  int32_t typeId;
  int32_t constructionWidth;
  std::vector<std::string> parameters;  // in stream order
};
class BitmapClassTest : public testing::TestWithParam<ClassCase> {};

TEST_P(BitmapClassTest, FactoryBuildsTheDescribedClass) {
  OperatorRegistry registry;
  registerBitmapOperators(registry);
  const ClassCase& c = GetParam();
  const OperatorClass* description = registry.find(c.typeId);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description->className, c.name);
  std::unique_ptr<Operator> op = registry.create(c.typeId);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->typeId(), c.typeId);
  auto* bitmap = dynamic_cast<BitmapOperator*>(op.get());
  ASSERT_NE(bitmap, nullptr);
  // Read before any compute, so this is the width from construction; PerlinNoise starts at 256
  // where the others start at 512.
  EXPECT_EQ(bitmap->bitmap().width, c.constructionWidth);
  std::vector<std::string> names;
  // The cast is unchecked, so each parameter of a listed class has to be a ValueOperator.
  // Comparing whole vectors also catches a changed order or an extra parameter.
  for (Operator* p : op->parameters()) names.push_back(static_cast<ValueOperator*>(p)->name());
  EXPECT_EQ(names, c.parameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapClassTest,
    testing::Values(
        ClassCase{"Canvas", 18, 512, {"colour"}},
        ClassCase{
            "Gradient", 24, 512, {"mode", "start", "end", "startColour", "exponents", "endColour"}},
        ClassCase{"ImageSize", 27, 512, {"filter"}},
        ClassCase{
            "Merge",
            30,
            512,
            {"blendFunction", "alphaRule", "clamp", "compareColour1", "compareColour2", "offset"}},
        ClassCase{
            "PerlinNoise",
            31,
            256,
            {"persistence", "unused", "octaves", "seed", "tileable", "lowColour", "highColour"}},
        ClassCase{"Radial",
                  34,
                  512,
                  {"mode", "centre", "radius", "innerColour", "exponents", "outerColour"}},
        ClassCase{"Rect", 35, 512, {"position", "size", "colour"}},
        ClassCase{"Switch2D", 37, 512, {"index"}},
        ClassCase{"Transform2D", 39, 512, {"translation", "rotation", "zoom", "centre"}}),
    test::CaseName());

}  // namespace
}  // namespace halvik
