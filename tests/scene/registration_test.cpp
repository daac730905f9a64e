/*
 * Checks that registerSceneOperators fills a registry from which each listed class can be found
 * and created by its type id. One table drives the main test: kindsOf turns a new operator's
 * parameters into a string, which must equal the table's entry. The last test loads a Plane from a
 * hand-written payload, showing that parameter order is also the order of the records in a stream.
 */
#include "scene/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "graph/stream_reader.h"
#include "graph/value_operators.h"
#include "scene/mesh_generators.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// The parameter kinds of a class in stream order, short names separated by spaces.
std::string kindsOf(const Operator& op) {
  std::string out;
  for (Operator* p : op.parameters()) {
    const auto* value = dynamic_cast<const ValueOperator*>(p);
    // The separator goes before each name but the first, so a class without parameters gives an
    // empty string, as the table has for SceneAdd.
    if (!out.empty()) out += ' ';
    switch (value ? value->kind() : ValueKind(0)) {
      case ValueKind::Color:
        out += "C";
        break;
      case ValueKind::Float:
        out += "F";
        break;
      case ValueKind::Int:
        out += "I";
        break;
      case ValueKind::Int2:
        out += "I2";
        break;
      case ValueKind::Int3:
        out += "I3";
        break;
      case ValueKind::Float2:
        out += "F2";
        break;
      case ValueKind::Float3:
        out += "F3";
        break;
      case ValueKind::Float4:
        out += "F4";
        break;
      default:
        out += "?";
        break;
    }
  }
  return out;
}

struct ClassCase {
  const char* name;
  int32_t typeId;
  const char* kinds;
};

// The kinds are compared as a whole string, so a parameter added, removed or moved needs a change
// here. For Plane, "I2 F2" is segments, then size.
const ClassCase kClasses[] = {
    {"Cube", 51, "I3 F3"},
    {"MeshTransform", 55, "F3 F3 F3"},
    {"Plane", 58, "I2 F2"},
    {"Camera", 93, "F3 F3 F3 F F F2 F2 F F I F3 F3 F C I"},
    {"DrawStyle", 95, "I I I I F"},
    {"ExternalScene", 96, ""},
    {"Fog", 97, "I C F F F"},
    {"Material", 99, "C C C C F I I I"},
    {"MeshToScene", 100, "I"},
    {"PointLight", 101, "C C C F3 F3 I"},
    {"SceneAdd", 102, ""},
    {"SceneExtract", 104, "I"},
    {"SceneMultiply", 105, "I F3 F3 F3"},
    {"SceneTransform", 106, "F3 F3 F3"},
    {"SceneTransformUV", 107, "F3 F3 F3"},
    {"SetTexture", 108, "I"},
    {"TextureMap", 109, "I I I I I I I I F4 F4 F4 F4 F4 F4 F4 F4"},
    {"ZBuffer", 110, "I I"},
};

class SceneRegistrationTest : public testing::TestWithParam<ClassCase> {
 protected:
  // The function-local static is filled once, on first use, and then shared by the parameterised
  // cases, which only read it.
  static const OperatorRegistry& registry() {
    static const OperatorRegistry r = [] {
      OperatorRegistry created;
      registerSceneOperators(created);
      return created;
    }();
    return r;
  }
};

TEST_P(SceneRegistrationTest, CreatesTheClassWithItsParametersInStreamOrder) {
  // The null checks are assertions because the lines after them dereference the pointers.
  const OperatorClass* description = registry().find(GetParam().typeId);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description->className, GetParam().name);
  const std::unique_ptr<Operator> op = registry().create(GetParam().typeId);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->typeId(), GetParam().typeId);
  EXPECT_EQ(kindsOf(*op), GetParam().kinds);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneRegistrationTest, testing::ValuesIn(kClasses),
                         test::CaseName());

TEST(SceneRegistrationTest, StoredMeshesAreNoStreamNodes) {
  // A plain TEST doesn't derive from the fixture, so it can't reach the protected registry() and
  // fills its own.
  OperatorRegistry registry;
  registerSceneOperators(registry);
  EXPECT_EQ(registry.find(-1), nullptr);
  EXPECT_EQ(registry.find(96)->payloadShape, PayloadShape::StoredScene);
}

TEST(SceneRegistrationTest, ParameterRecordsLoadInDeclarationOrder) {
  // Each record is a flag byte followed by its two values. Segments (3, 4) and size (2, 3) must
  // give (3 - 1) * (4 - 1) = 6 quads, with the back left corner at (-2 / 2, 0, -3 / 2).
  StreamWriter writer;
  writer.writeU8(0);  // segments, constant
  writer.writeI32(3);
  writer.writeI32(4);
  writer.writeU8(0);  // size, constant
  writer.writeF32(2.0f);
  writer.writeF32(3.0f);
  const std::vector<uint8_t> bytes = writer.take();
  StreamReader reader(bytes);
  Plane plane;
  test::loadPayload(plane, reader);
  ASSERT_TRUE(reader.ok());
  plane.compute();
  EXPECT_EQ(plane.mesh.quadCount(), 6);
  EXPECT_EQ(plane.mesh.quads[0].v[3].position, Vector3(-1, 0, -1.5f));
}

}  // namespace
}  // namespace halvik
