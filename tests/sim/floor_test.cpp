// Floor: bounces against the answers of the impulse laws and of free fall, resting contact
// that neither sinks nor creeps, and box bodies that land, tip and settle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/force_fields.h"
#include "sim/rigid_body.h"
#include "sim/sim_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::boxMesh;
using test::MeshLeaf;

constexpr float kStep = 1.0f / 60.0f;

// An active point body at `at` with `velocity`, last stepped at time 0.
RigidBody pointBody(Vector3 at, Vector3 velocity) {
  RigidBody body;
  body.node->matrix[12] = at.x;
  body.node->matrix[13] = at.y;
  body.node->matrix[14] = at.z;
  body.initBody(0.0f);
  body.linearVelocity = velocity;
  return body;
}

// Gravity and a floor, as a project wires them.
struct FallingRig {
  Gravity gravity;
  Floor floor;
  ForceSum fields;
  FallingRig(float restitution, float friction) {
    floor.restitution.setValue(restitution);
    floor.friction.setValue(friction);
    fields.connectInput(&gravity);
    fields.connectInput(&floor);
    fields.compute();
  }
  // Steps body at 60 steps a second from its last step time for `seconds`, calling visit
  // after every step.
  template <class Visit>
  void run(RigidBody& body, float seconds, Visit visit) {
    const int steps = int(std::lround(seconds / kStep));
    const float start = body.lastStepTime;
    for (int i = 1; i <= steps; ++i) {
      stepBody(body, fields, float(start + double(i) * kStep));
      visit(body);
    }
  }
};

// ---- One contact against the impulse laws ----

struct ContactCase {
  const char* name;
  Vector3 normal;
  float restitution, friction;
  Vector3 velocity;  // arriving, below the plane
  Vector3 expected;  // leaving
};

const ContactCase kContactCases[] = {
    // The normal part is reversed and scaled by restitution; no friction, no slowing.
    {"StraightDown", {0, 1, 0}, 0.5f, 0.3f, {0, -4, 0}, {0, 2, 0}},
    {"Frictionless", {0, 1, 0}, 0.8f, 0.0f, {3, -4, 0}, {3, 3.2f, 0}},
    // Coulomb: the sliding speed loses friction * (1 + e) * 4.
    {"Sliding",
     {0, 1, 0},
     0.5f,
     0.2f,
     {3, -4, 1.5f},
     {3 - 0.2f * 1.5f * 4 * 0.8944272f, 2, 1.5f - 0.2f * 1.5f * 4 * 0.4472136f}},
    // Friction stops the sliding but never turns it round.
    {"Gripping", {0, 1, 0}, 0.0f, 2.0f, {3, -4, 0}, {0, 0, 0}},
    // A wall facing +X: the x part is the normal part.
    {"Wall", {1, 0, 0}, 1.0f, 0.0f, {-5, 1, 0}, {5, 1, 0}},
    // A tilted plane: the normal part (-4 / sqrt 2 along (1, 1, 0) / sqrt 2) reversed.
    {"Tilted", {1, 1, 0}, 1.0f, 0.0f, {0, -4, 0}, {4, 0, 0}},
};

class FloorContactTest : public testing::TestWithParam<ContactCase> {};

TEST_P(FloorContactTest, BouncesAndSlowsAsTheImpulseLawsSay) {
  const ContactCase& c = GetParam();
  Floor floor;
  floor.normal.setValue(Float3{c.normal.x, c.normal.y, c.normal.z});
  floor.restitution.setValue(c.restitution);
  floor.friction.setValue(c.friction);
  // 0.01 below the plane along its normal.
  const double size = std::sqrt(double(c.normal.x) * c.normal.x + double(c.normal.y) * c.normal.y +
                                double(c.normal.z) * c.normal.z);
  const Vector3 n(float(c.normal.x / size), float(c.normal.y / size), float(c.normal.z / size));
  RigidBody body = pointBody(Vector3(-0.01f * n.x, -0.01f * n.y, -0.01f * n.z), c.velocity);
  floor.resolveContacts(body, kStep);
  EXPECT_NEAR(body.linearVelocity.x, c.expected.x, 1e-5);
  EXPECT_NEAR(body.linearVelocity.y, c.expected.y, 1e-5);
  EXPECT_NEAR(body.linearVelocity.z, c.expected.z, 1e-5);
  // Lifted back onto the plane, node and body alike.
  // Mirrored: as far out as it was in, times the restitution, where it bounces.
  const double height = double(body.centreOfMass.x) * n.x + double(body.centreOfMass.y) * n.y +
                        double(body.centreOfMass.z) * n.z;
  const bool bounces = c.expected.x * n.x + c.expected.y * n.y + c.expected.z * n.z > 0;
  EXPECT_NEAR(height, bounces ? 0.01 * c.restitution : 0.0, 1e-6);
  EXPECT_EQ(body.node->matrix[13], body.centreOfMass.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, FloorContactTest, testing::ValuesIn(kContactCases),
                         test::CaseName());

TEST(FloorTest, LeavesBodiesAboveItAndBodiesLeavingItAlone) {
  Floor floor;
  RigidBody above = pointBody({0, 0.5f, 0}, {1, -3, 0});
  floor.resolveContacts(above, kStep);
  EXPECT_EQ(above.linearVelocity, Vector3(1, -3, 0));
  EXPECT_EQ(above.centreOfMass, Vector3(0, 0.5f, 0));
  // Below but already moving out: lifted, its velocity kept.
  RigidBody leaving = pointBody({0, -0.2f, 0}, {1, 3, 0});
  floor.resolveContacts(leaving, kStep);
  EXPECT_EQ(leaving.linearVelocity, Vector3(1, 3, 0));
  EXPECT_FLOAT_EQ(leaving.centreOfMass.y, 0.0f);
}

TEST(FloorTest, ANormalOfNoLengthIsUp) {
  Floor floor;
  floor.normal.setValue(Float3{0, 0, 0});
  floor.restitution.setValue(1.0f);
  RigidBody body = pointBody({0, -0.1f, 0}, {0, -2, 0});
  floor.resolveContacts(body, kStep);
  EXPECT_FLOAT_EQ(body.linearVelocity.y, 2.0f);
}

// ---- Free fall and bounces ----

// Dropped from rest at height h, a ball meets the floor after sqrt(2h / g) and rises again
// to e^2 h, a flight of 2 e sqrt(2 h g) / g later. The explicit Euler steps of the bodies are
// off by about a step's fall either way, so the answer is met within that, closer at smaller
// steps.
struct DropCase {
  const char* name;
  int stepsPerSecond;
};

const DropCase kDropCases[] = {{"At60Hz", 60}, {"At240Hz", 240}, {"At960Hz", 960}};

class FloorDropTest : public testing::TestWithParam<DropCase> {};

TEST_P(FloorDropTest, ADroppedBallBouncesToRestitutionSquaredTimesItsHeight) {
  const float h = 2.0f, e = 0.8f, g = 9.81f;
  const double dt = 1.0 / GetParam().stepsPerSecond;
  FallingRig rig(e, 0.0f);
  RigidBody ball = pointBody({0, h, 0}, {});
  // The bounces are the steps that turn the ball's fall into a rise.
  double firstContact = -1, apex = 0, secondContact = -1, lowest = 0, fallingBefore = 0;
  for (int i = 1; i * dt < 3.0; ++i) {
    stepBody(ball, rig.fields, float(i * dt));
    const double y = ball.centreOfMass.y, vy = ball.linearVelocity.y;
    lowest = std::min(lowest, y);
    const bool bounce = fallingBefore < 0 && vy > 0;
    fallingBefore = vy;
    if (firstContact < 0) {
      if (bounce) firstContact = i * dt;
    } else if (secondContact < 0) {
      apex = std::max(apex, y);
      if (bounce) secondContact = i * dt;
    }
  }
  const double fall = std::sqrt(2.0 * h * g) * dt;  // how far a step at the impact goes
  EXPECT_NEAR(firstContact, std::sqrt(2 * h / g), 1.01 * dt);
  EXPECT_NEAR(apex, e * e * h, fall);
  EXPECT_NEAR(secondContact - firstContact, 2 * e * std::sqrt(2 * h * g) / g, 2.01 * dt);
  EXPECT_GE(lowest, 0.0);  // back out within the step it went under
}

INSTANTIATE_TEST_SUITE_P(Cases, FloorDropTest, testing::ValuesIn(kDropCases), test::CaseName());

TEST(FloorTest, ABallRestingOnTheFloorNeitherSinksNorCreeps) {
  FallingRig rig(0.6f, 0.3f);
  RigidBody ball = pointBody({0, 0.3f, 0}, {});
  rig.run(ball, 2.0f, [](const RigidBody&) {});
  float low = 1.0f, high = -1.0f;
  rig.run(ball, 5.0f, [&](const RigidBody& b) {
    low = std::min(low, b.centreOfMass.y);
    high = std::max(high, b.centreOfMass.y);
    EXPECT_EQ(b.centreOfMass.x, 0.0f);
    EXPECT_EQ(b.centreOfMass.z, 0.0f);
  });
  EXPECT_GE(low, 0.0f);
  EXPECT_LT(high, 0.01f);  // no hopping
}

TEST(FloorTest, FrictionBringsASlidingBallToRestAtCoulombsDistance) {
  // Sliding at v0 under gravity with friction mu, a ball decelerates at mu g and stops
  // after v0^2 / (2 mu g).
  const float v0 = 3.0f, mu = 0.5f, g = 9.81f;
  FallingRig rig(0.0f, mu);
  RigidBody ball = pointBody({0, 0, 0}, {v0, 0, 0});
  rig.run(ball, 3.0f, [](const RigidBody&) {});
  EXPECT_NEAR(ball.centreOfMass.x, v0 * v0 / (2 * mu * g), 0.05);
  EXPECT_EQ(ball.linearVelocity.x, 0.0f);
}

// ---- Box bodies ----

struct BoxOnFloor {
  MeshLeaf leaf{boxMesh({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})};
  RigidBody body;
  explicit BoxOnFloor(const Matrix4& start) {
    body.node->inputs.append(&leaf.scene);
    body.shapeKind = RigidBody::boxShape;
    body.rotationMode = RigidBody::rigidRotation;
    body.node->matrix = start;
    body.initBody(0.0f);
  }
  // The height of the lowest corner.
  float lowestCorner() const {
    float low = 1e9f;
    for (int32_t i = 1; i < body.samplePoints.count(); ++i) {
      low = std::min(low, transformPoint(body.node->matrix, body.samplePoints[i]).y);
    }
    return low;
  }
};

TEST(FloorTest, ABoxDroppedFlatLandsFlatAndStays) {
  FallingRig rig(0.3f, 0.5f);
  BoxOnFloor box(transformMatrix({1, 1, 1}, {0, 1.5f, 0}, {0, 0, 0}));
  rig.run(box.body, 10.0f, [](const RigidBody&) {});
  EXPECT_NEAR(box.body.centreOfMass.y, 0.5f, 0.01f);
  EXPECT_NEAR(box.lowestCorner(), 0.0f, 0.01f);
  // No turn comes of a flat landing.
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(box.body.node->matrix[c * 4 + r], c == r ? 1.0f : 0.0f, 0.01) << c << r;
    }
  }
}

TEST(FloorTest, ABoxDroppedOnItsCornerTipsOverAndSettlesOnAFace) {
  FallingRig rig(0.2f, 0.6f);
  BoxOnFloor box(transformMatrix({1, 1, 1}, {0, 2, 0}, {0.5f, 0.3f, 0.7f}));
  float deepest = 0.0f;
  rig.run(box.body, 6.0f,
          [&](const RigidBody&) { deepest = std::min(deepest, box.lowestCorner()); });
  EXPECT_GE(deepest, -0.02f);  // never far through the floor, even while tumbling
  EXPECT_NEAR(box.lowestCorner(), 0.0f, 0.01f);
  // At rest on a face: its centre half its size above the floor, hardly moving.
  EXPECT_NEAR(box.body.centreOfMass.y, 0.5f, 0.02f);
  const auto size = [](Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  EXPECT_LT(size(box.body.linearVelocity), 0.2f);
  EXPECT_LT(size(box.body.angularVelocity), 0.2f);
}

}  // namespace
}  // namespace halvik
