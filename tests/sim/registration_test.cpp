#include "sim/registration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "graph/value_operators.h"
#include "scene/instancer.h"
#include "scene/scene_operator.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// "name:kind=default" per parameter in stream order, separated by spaces.
std::string describe(const Operator& op) {
  std::string out;
  for (Operator* p : op.parameters()) {
    auto* value = dynamic_cast<ValueOperator*>(p);
    if (value == nullptr) return "?";
    if (!out.empty()) out += ' ';
    out += value->name();
    if (auto* f = dynamic_cast<FloatOperator*>(value)) {
      char number[32];
      std::snprintf(number, sizeof number, "%g", double(f->storedValue));
      out += std::string(":F=") + number;
    } else if (auto* i = dynamic_cast<IntOperator*>(value)) {
      out += ":I=" + std::to_string(i->storedValue);
    } else {
      out += ":other";
    }
  }
  return out;
}

struct ClassCase {
  const char* name;
  int32_t typeId;
  const char* parameters;
};

const ClassCase kClasses[] = {
    {"PointEmitter", 67, "lifetime:F=2 maxParticles:I=10 rate:F=3 upSpeed:F=0"},
    {"Swirl", 69, "attraction:F=1 spin:F=1 attractionFalloff:F=0.5 spinFalloff:F=0"},
    {"Instancer", 98, "shapeKind:I=0 rotationMode:I=0 stretchBySpeed:I=0 faceViewer:I=0"},
    {"SceneApplyPhysics", 103, "simulationTime:F=0"},
};

class SimulationRegistrationTest : public testing::TestWithParam<ClassCase> {
 protected:
  static const OperatorRegistry& registry() {
    static const OperatorRegistry r = [] {
      OperatorRegistry created;
      registerSimulationOperators(created);
      // The Instancer is registered with the scene classes; it is described here with its
      // simulation partners.
      created.add<Instancer>();
      return created;
    }();
    return r;
  }
};

TEST_P(SimulationRegistrationTest, CreatesTheClassWithItsParametersInStreamOrder) {
  const OperatorClass* description = registry().find(GetParam().typeId);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description->className, GetParam().name);
  EXPECT_EQ(description->payloadShape, PayloadShape::Parameters);
  const std::unique_ptr<Operator> op = registry().create(GetParam().typeId);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->typeId(), GetParam().typeId);
  EXPECT_EQ(describe(*op), GetParam().parameters);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulationRegistrationTest, testing::ValuesIn(kClasses),
                         test::CaseName());

// Every class of the family must stay quiet without inputs: the loader creates them bare and
// computes them before anything is connected.
TEST_P(SimulationRegistrationTest, ComputesAndRendersWithoutInputs) {
  const std::unique_ptr<Operator> op = registry().create(GetParam().typeId);
  ASSERT_NE(op, nullptr);
  op->compute();
  EXPECT_FALSE(op->isDirty());
  if (auto* scene = dynamic_cast<SceneOperator*>(op.get())) {
    RenderContext context;
    context.pass = RenderContext::drawPass;
    scene->render(context);  // draws nothing and needs no GL
  }
}

}  // namespace
}  // namespace halvik
