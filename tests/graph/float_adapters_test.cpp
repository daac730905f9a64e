/*
 * Checks that adapters turn separate float operators into the components of one vector or colour
 * parameter. Floats are connected to an adapter in component order, and the owner's parameter
 * names the adapter by its index in the item list. resolveLinks then connects each component to
 * the adapter output of the same position, so the index must be set before that call. Values are
 * pulled from the owner through the outputs to the floats, while a change runs the other way and
 * marks everything on that path dirty.
 */
#include "graph/float_adapters.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "graph/stream_reader.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// The default of 7 differs from the inputs used below and from the 0 of a missing input, so a test
// can tell an unlinked component from a linked one.
class VectorOwner : public Operator {
 public:
  int32_t typeId() const override { return 999; }
  Vector2FloatOperator position{this, "position", {7, 7}};
  Vector3FloatOperator scale{this, "scale", {7, 7, 7}};
};

// The owner's vector parameter links to the adapter at stream index 1.
TEST(Float2AdapterTest, LinkedVectorReadsTheAdapterInputs) {
  FloatOperator a(1.5f), b(-2.0f);
  Float2Adapter adapter;
  adapter.connectInput(&a);
  adapter.connectInput(&b);
  VectorOwner owner;
  owner.position.linkIndex = 1;
  Operator* const items[] = {nullptr, &adapter};
  owner.resolveLinks(items);

  const Float2 v = owner.position.value();
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, -2.0f);
  // Resolving adds exactly one input per component, and that input is the adapter's own output
  // object, not a copy.
  EXPECT_EQ(owner.position.x.inputs.count(), 1);
  EXPECT_EQ(owner.position.x.inputs[0], adapter.floatOutput(0));
  EXPECT_EQ(owner.position.y.inputs[0], adapter.floatOutput(1));
}

TEST(Float2AdapterTest, ChangeOfAnInputReachesBothComponentsAndTheOwner) {
  FloatOperator a(1.0f), b(2.0f);
  Float2Adapter adapter;
  adapter.connectInput(&a);
  adapter.connectInput(&b);
  VectorOwner owner;
  owner.position.linkIndex = 1;
  Operator* const items[] = {nullptr, &adapter};
  owner.resolveLinks(items);
  // Reading the vector, computing the adapter and marking the owner clean clear the flags left by
  // the setup. Without these steps the dirty checks below could pass with no change at all.
  owner.position.value();
  adapter.compute();
  owner.markClean();
  const int32_t adapterCount = adapter.changeCount();

  a.setValue(4.0f);
  EXPECT_TRUE(adapter.isDirty());
  // One change of an input counts once, though it is passed on to two outputs.
  EXPECT_EQ(adapter.changeCount(), adapterCount + 1);
  EXPECT_TRUE(adapter.output(0).isDirty());
  // Only the first input changed, but both outputs are marked; the second then reads 2 again.
  EXPECT_TRUE(adapter.output(1).isDirty());
  EXPECT_TRUE(owner.position.x.isDirty());
  EXPECT_TRUE(owner.position.y.isDirty());
  EXPECT_TRUE(owner.isDirty());
  const Float2 v = owner.position.value();
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_EQ(v.y, 2.0f);
}

// The change travels through the outputs only; the adapter's own dependents (its parent in
// the stream tree) are not walked.
TEST(Float2AdapterTest, OwnDependentsAreNotInvalidated) {
  FloatOperator a(1.0f);
  Float2Adapter adapter;
  adapter.connectInput(&a);
  FloatOperator parent(0.0f);
  parent.connectInput(&adapter);
  // Evaluating the parent clears its dirty flag, so the check at the end sees only what the change
  // of the input did.
  parent.value();
  a.setValue(2.0f);
  EXPECT_TRUE(adapter.isDirty());
  EXPECT_FALSE(parent.isDirty());
}

struct OutputCase {
  const char* name;
  // At most 3, the size of the array the test connects from.
  int inputCount;
  Float3 expected;
};

class Float3AdapterTest : public testing::TestWithParam<OutputCase> {};

// An output without an input is still linked. With two inputs the owner's z reads 0 from the third
// output, where an unlinked z would keep its default of 7.
TEST_P(Float3AdapterTest, MissingInputsGiveZero) {
  FloatOperator inputs[3] = {FloatOperator(1.0f), FloatOperator(2.0f), FloatOperator(3.0f)};
  Float3Adapter adapter;
  for (int i = 0; i < GetParam().inputCount; ++i) adapter.connectInput(&inputs[i]);
  VectorOwner owner;
  owner.scale.linkIndex = 1;
  Operator* const items[] = {nullptr, &adapter};
  owner.resolveLinks(items);
  const Float3 v = owner.scale.value();
  EXPECT_EQ(v.x, GetParam().expected.x);
  EXPECT_EQ(v.y, GetParam().expected.y);
  EXPECT_EQ(v.z, GetParam().expected.z);
}

const OutputCase kOutputCases[] = {
    {"ThreeInputs", 3, {1, 2, 3}},
    {"TwoInputs", 2, {1, 2, 0}},
    {"NoInputs", 0, {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Float3AdapterTest, testing::ValuesIn(kOutputCases),
                         test::CaseName());

// A vector links only to an adapter with one output per component.
TEST(FloatAdapterLinkTest, ComponentCountMismatchLeavesTheDefault) {
  FloatOperator a(1.0f), b(2.0f);
  Float2Adapter adapter;
  adapter.connectInput(&a);
  adapter.connectInput(&b);
  VectorOwner owner;
  owner.scale.linkIndex = 1;
  Operator* const items[] = {nullptr, &adapter};
  owner.resolveLinks(items);
  EXPECT_EQ(owner.scale.value().x, 7.0f);
  // Two outputs for three components give no partial link: x stays unconnected although the
  // adapter has an output for it.
  EXPECT_EQ(owner.scale.x.inputs.count(), 0);
}

// An input that is not a float operator reads as 0 instead of being misread.
TEST(FloatAdapterLinkTest, NonFloatInputGivesZero) {
  // It takes the first input position, so the float after it must still arrive at output 1 and not
  // move down to output 0.
  VectorOwner notAFloat;
  FloatOperator b(2.0f);
  Float2Adapter adapter;
  adapter.connectInput(&notAFloat);
  adapter.connectInput(&b);
  EXPECT_EQ(adapter.output(0).value(), 0.0f);
  EXPECT_EQ(adapter.output(1).value(), 2.0f);
}

// Walks over the graph (the clips' search for local times) pass from an output to the
// matching adapter input.
TEST(FloatAdapterTest, OutputParametersAreTheMatchingInput) {
  FloatOperator a(1.0f);
  Float3Adapter adapter;
  adapter.connectInput(&a);
  EXPECT_EQ(adapter.output(0).parameters(), std::vector<Operator*>{&a});
  EXPECT_TRUE(adapter.output(1).parameters().empty());
  // The adapter does not report its connected inputs as parameters; a walk finds them only through
  // the outputs.
  EXPECT_TRUE(adapter.parameters().empty());
  EXPECT_EQ(adapter.floatOutputCount(), 3);
  // Valid indices run from 0 to 2; the one past the end gives null.
  EXPECT_EQ(adapter.floatOutput(3), nullptr);
}

TEST(FloatAdapterTest, RecordIsEmpty) {
  const std::vector<uint8_t> bytes = {0, 1, 2, 3};
  StreamReader reader(bytes);
  Float2Adapter adapter;
  test::loadPayload(adapter, reader);
  // The adapter reads nothing from its payload, so the cursor stays where the next data begins.
  EXPECT_EQ(reader.cursor(), 0u);
}

// ---- Float4Adapter: the links of colours and 4-vectors ----

class FourComponentOwner : public Operator {
 public:
  int32_t typeId() const override { return 999; }
  ColorOperator colour{this, "colour", {1, 2, 3, 4}};
  Vector4FloatOperator plane{this, "plane", {7, 7, 7, 7}};
};

TEST(Float4AdapterTest, LinkedColourTakesTheInputsRoundedAndAVectorTakesThemAsTheyAre) {
  // The values sit on different sides of rounding: 254.6 goes up to 255, 0.4 down to 0, and the
  // half in 127.5 goes up to 128. The vector linked to the same adapter must still show the
  // unrounded floats.
  FloatOperator r(254.6f), g(0.4f), b(127.5f), a(255.0f);
  Float4Adapter adapter;
  for (FloatOperator* input : {&r, &g, &b, &a}) adapter.connectInput(input);
  FourComponentOwner owner;
  owner.colour.linkIndex = 1;
  owner.plane.linkIndex = 1;
  Operator* const items[] = {nullptr, &adapter};
  owner.resolveLinks(items);

  const Color c = owner.colour.value();
  EXPECT_EQ((std::array<int, 4>{c.r, c.g, c.b, c.a}), (std::array<int, 4>{255, 0, 128, 255}));
  const Float4 p = owner.plane.value();
  EXPECT_EQ((std::array<float, 4>{p.x, p.y, p.z, p.w}),
            (std::array<float, 4>{254.6f, 0.4f, 127.5f, 255.0f}));

  // A change of one input reaches the owner through the adapter.
  owner.markClean();
  g.setValue(64.0f);
  EXPECT_TRUE(owner.isDirty());
  // The whole number 64 comes through rounding unchanged, so this shows that the colour was read
  // anew.
  EXPECT_EQ(owner.colour.value().g, 64);
}

// A 3-vector does not link to four outputs (nor a colour to three): it keeps its value.
TEST(Float4AdapterTest, ComponentCountsMustMatch) {
  FloatOperator x(1.0f);
  Float4Adapter four;
  four.connectInput(&x);
  Float3Adapter three;
  three.connectInput(&x);
  FourComponentOwner owner;
  VectorOwner vectors;
  owner.colour.linkIndex = 2;
  vectors.scale.linkIndex = 1;
  // One item list serves both owners: index 1 gives the 3-vector four outputs, and index 2 gives
  // the colour three.
  Operator* const items[] = {nullptr, &four, &three};
  owner.resolveLinks(items);
  vectors.resolveLinks(items);
  EXPECT_EQ(owner.colour.value().r, 1);
  EXPECT_EQ(vectors.scale.value().x, 7.0f);
  EXPECT_EQ(four.output(3).value(), 0.0f);  // no fourth input
}

}  // namespace
}  // namespace halvik
