#include "sim/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/force_fields.h"
#include "sim/sim_fixtures.h"
#include "support/allocation_count.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::boxMesh;
using test::ConstantField;
using test::ImpulseField;
using test::MeshLeaf;

Vector3 columnOf(const Matrix4& m, int c) {
  return Vector3(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]);
}
Vector3 translationOf(const Matrix4& m) {
  return Vector3(m[12], m[13], m[14]);
}

// An active point body at `at`, last stepped at time 0.
RigidBody bodyAt(Vector3 at, Vector3 velocity = {}) {
  RigidBody body;
  body.node->matrix[12] = at.x;
  body.node->matrix[13] = at.y;
  body.node->matrix[14] = at.z;
  body.initBody(0.0f);
  body.linearVelocity = velocity;
  return body;
}

// ---- Shape ----

TEST(RigidBodyTest, PointBodyHasTheInertiaOfAUnitCube) {
  RigidBody body;
  body.setupShape();
  ASSERT_EQ(body.samplePoints.count(), 1);
  EXPECT_EQ(body.samplePoints[0], Vector3(0, 0, 0));
  const float sixth = float(0.0833333358168602 * 2.0);
  for (int i : {0, 5, 10}) {
    EXPECT_EQ(body.inertiaBody[i], sixth);
    EXPECT_EQ(body.inverseInertiaBody[i], float(1.0 / sixth));
  }
  EXPECT_EQ(body.inertiaBody[1], 0.0f);
  EXPECT_EQ(body.inertiaBody[15], 1.0f);  // row and column 3 untouched
  EXPECT_EQ(body.mass, 1.0f);
  EXPECT_EQ(body.inverseMass, 1.0f);
}

TEST(RigidBodyTest, BoxBodySamplesTheCentreThenTheCornersOfTheMeshBounds) {
  MeshLeaf leaf(boxMesh({-1, 0, 2}, {1, 2, 5}));
  RigidBody body;
  body.node->inputs.append(&leaf.scene);
  body.shapeKind = RigidBody::boxShape;
  body.setupShape();
  ASSERT_EQ(body.samplePoints.count(), 9);
  EXPECT_EQ(body.samplePoints[0], Vector3(0, 1, 3.5f));
  EXPECT_EQ(body.samplePoints[1], Vector3(-1, 0, 2));
  EXPECT_EQ(body.samplePoints[3], Vector3(1, 2, 2));
  EXPECT_EQ(body.samplePoints[8], Vector3(-1, 2, 5));
  // Size (2, 2, 3): k (4 + 9), k (4 + 9), k (4 + 4).
  constexpr double k = 0.0833333358168602;
  EXPECT_EQ(body.inertiaBody[0], float(k * 13));
  EXPECT_EQ(body.inertiaBody[5], float(k * 13));
  EXPECT_EQ(body.inertiaBody[10], float(k * 8));
  EXPECT_EQ(body.inverseInertiaBody[10], float(1.0 / float(k * 8)));
}

TEST(RigidBodyTest, SetupShapeReplacesTheSamplePoints) {
  MeshLeaf leaf(boxMesh({0, 0, 0}, {1, 1, 1}));
  RigidBody body;
  body.node->inputs.append(&leaf.scene);
  body.shapeKind = RigidBody::boxShape;
  body.setupShape();
  body.setupShape();
  EXPECT_EQ(body.samplePoints.count(), 9);
  body.shapeKind = 7;  // unknown shapes sample nothing
  body.setupShape();
  EXPECT_EQ(body.samplePoints.count(), 0);
}

TEST(RigidBodyTest, ResetReturnsToTheStartAtRestAndInactive) {
  RigidBody body = bodyAt({1, 2, 3}, {5, 0, 0});
  body.angularMomentum = Vector3(1, 1, 1);
  body.node->matrix[0] = 4.0f;
  body.node->matrix[13] = 9.0f;
  body.resetBody(2.5f);
  EXPECT_EQ(body.node->matrix, body.initialMatrix);
  EXPECT_EQ(body.centreOfMass, Vector3(1, 2, 3));
  EXPECT_EQ(body.linearVelocity, Vector3());
  EXPECT_EQ(body.angularMomentum, Vector3());
  EXPECT_EQ(body.birthTime, 2.5f);
  EXPECT_FALSE(body.active);

  // The reset time is where the next step measures from: half a second of a force of 2.
  body.active = true;
  ConstantField push({2, 0, 0});
  stepBody(body, push, 3.0f);
  EXPECT_EQ(body.linearVelocity, Vector3(1, 0, 0));
}

// ---- Step ----

TEST(StepBodyTest, InactiveBodyOnlyRecordsTheTime) {
  RigidBody body = bodyAt({0, 0, 0}, {1, 0, 0});
  body.active = false;
  ConstantField field({1, 1, 1});
  stepBody(body, field, 0.75f);
  EXPECT_EQ(field.calls, 0);
  EXPECT_EQ(body.node->matrix, Matrix4::identity());

  // Once active it moves on from 0.75 s, not from its start.
  body.active = true;
  stepBody(body, field, 1.0f);
  EXPECT_EQ(translationOf(body.node->matrix), Vector3(0.25f, 0, 0));
}

TEST(StepBodyTest, PositionMovesWithThePreviousVelocity) {
  RigidBody body = bodyAt({1, 0, 0}, {2, 0, 0});
  ConstantField field({0, -4, 0});
  stepBody(body, field, 0.5f);
  EXPECT_EQ(body.centreOfMass, Vector3(2, 0, 0));
  EXPECT_EQ(body.linearVelocity, Vector3(2, -2, 0));
  EXPECT_EQ(translationOf(body.node->matrix), Vector3(2, 0, 0));
  stepBody(body, field, 1.0f);
  EXPECT_EQ(translationOf(body.node->matrix), Vector3(3, -1, 0));
}

struct GateCase {
  const char* name;
  Vector3 velocity;
  bool moves;
};

const GateCase kGateCases[] = {
    {"BelowTheGate", {0.0005f, -0.0009f, 0.0009f}, false},
    {"OneComponentAtTheGate", {0.0f, 0.001f, 0.0f}, true},
    {"NegativeAtTheGate", {-0.001f, 0.0f, 0.0f}, true},
};

class SmallVectorGateTest : public testing::TestWithParam<GateCase> {};

TEST_P(SmallVectorGateTest, BodiesAtRestAreNotIntegrated) {
  RigidBody body = bodyAt({1, 2, 3}, GetParam().velocity);
  body.stretchBySpeed = 1;
  ConstantField field;  // no force
  stepBody(body, field, 2.0f);
  EXPECT_EQ(body.centreOfMass != Vector3(1, 2, 3), GetParam().moves);
  EXPECT_EQ(body.node->matrix != body.initialMatrix, GetParam().moves);

  // At rest or not, the body took the time: a push half a second later acts for half a second.
  ConstantField push({0, 0, 4});
  stepBody(body, push, 2.5f);
  EXPECT_NEAR(body.linearVelocity.z, GetParam().velocity.z + 2.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallVectorGateTest, testing::ValuesIn(kGateCases),
                         test::CaseName());

TEST(StepBodyTest, NoTimeChangesNothingButImpulsesStillAct) {
  RigidBody body = bodyAt({1, 0, 0}, {0, 3, 0});
  stepBody(body, *std::make_unique<ConstantField>(Vector3(0, 0, 5)), 0.0f);
  EXPECT_EQ(body.centreOfMass, Vector3(1, 0, 0));
  EXPECT_EQ(body.linearVelocity, Vector3(0, 3, 0));
  EXPECT_EQ(body.node->matrix, body.initialMatrix);

  // Impulse at (1, 0, 0) + (0, 0, 0): no lever, so no angular momentum.
  ImpulseField field({2, 0, 0});
  stepBody(body, field, 0.0f);
  EXPECT_EQ(body.linearVelocity, Vector3(2, 3, 0));
  EXPECT_EQ(body.angularMomentum, Vector3());
  EXPECT_EQ(body.centreOfMass, Vector3(1, 0, 0));
  EXPECT_EQ(body.node->matrix, body.initialMatrix);
}

TEST(StepBodyTest, ImpulseOffTheCentreSpinsTheBody) {
  MeshLeaf leaf(boxMesh({0, 0, 0}, {2, 2, 2}));  // centre (1, 1, 1), first sample point
  RigidBody body;
  body.node->inputs.append(&leaf.scene);
  body.shapeKind = RigidBody::boxShape;
  body.initBody(0.0f);
  ImpulseField field({0, 0, 3});
  stepBody(body, field, 0.0f);
  EXPECT_EQ(body.linearVelocity, Vector3(0, 0, 3));
  // (1, 1, 1) x (0, 0, 3)
  EXPECT_EQ(body.angularMomentum, Vector3(3, -3, 0));
}

TEST(StepBodyTest, AlongTheVelocityWithStretchPutsTheVelocityInColumnZero) {
  RigidBody body = bodyAt({0, 0, 0}, {0, 2, 0});
  body.rotationMode = RigidBody::alongVelocity;
  body.stretchBySpeed = 1;
  ConstantField field;
  stepBody(body, field, 0.5f);
  EXPECT_EQ(columnOf(body.node->matrix, 0), Vector3(0, 2, 0));
  EXPECT_EQ(columnOf(body.node->matrix, 1), Vector3(-1, 0, 0));
  EXPECT_EQ(columnOf(body.node->matrix, 2), Vector3(0, 0, 1));
  EXPECT_EQ(translationOf(body.node->matrix), Vector3(0, 1, 0));
}

TEST(StepBodyTest, StretchWithoutRotationCompoundsEveryStep) {
  RigidBody body = bodyAt({0, 0, 0}, {0, 2, 0});
  body.stretchBySpeed = 1;
  ConstantField field;
  stepBody(body, field, 0.5f);
  EXPECT_EQ(columnOf(body.node->matrix, 0), Vector3(2, 0, 0));
  stepBody(body, field, 1.0f);
  EXPECT_EQ(columnOf(body.node->matrix, 0), Vector3(4, 0, 0));
  EXPECT_EQ(columnOf(body.node->matrix, 1), Vector3(0, 1, 0));
}

struct TorqueCase {
  const char* name;
  Vector3 lo, hi;
  Vector3 torque;  // 9 (box centre - centreOfMass) x f with f = (0, 0, 1)
};

const TorqueCase kTorqueCases[] = {
    {"CentredBounds", {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}},
    {"OffsetBounds", {0, 0, 0}, {2, 1, 1}, {4.5f, -9.0f, 0}},
};

class BoxTorqueTest : public testing::TestWithParam<TorqueCase> {};

TEST_P(BoxTorqueTest, UniformFieldTurnsAboutTheBoxCentre) {
  MeshLeaf leaf(boxMesh(GetParam().lo, GetParam().hi));
  RigidBody body;
  body.node->matrix[12] = 3.0f;  // the body sits away from the origin
  body.node->inputs.append(&leaf.scene);
  body.shapeKind = RigidBody::boxShape;
  body.initBody(0.0f);
  ConstantField field({0, 0, 1});
  stepBody(body, field, 1.0f);
  EXPECT_EQ(body.forces.points.count(), 9);
  EXPECT_EQ(body.forces.totalForce, Vector3(0, 0, 9));
  EXPECT_FLOAT_EQ(body.forces.totalTorque.x, GetParam().torque.x);
  EXPECT_FLOAT_EQ(body.forces.totalTorque.y, GetParam().torque.y);
  EXPECT_FLOAT_EQ(body.forces.totalTorque.z, GetParam().torque.z);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxTorqueTest, testing::ValuesIn(kTorqueCases), test::CaseName());

TEST(StepBodyTest, RigidRotationKeepsAnOrthonormalFrameAndFollowsTheMomentum) {
  // A slow drift keeps the body above the rest gate (which looks at velocities, not L).
  RigidBody body = bodyAt({0, 0, 0}, {0.01f, 0, 0});
  body.rotationMode = RigidBody::rigidRotation;
  // A turn about +Z: the body's inverse inertia is 6, so L = (0, 0, 0.5) spins at 3 rad/s
  // from the second step on (the first step turns with the old angular velocity, 0).
  body.angularMomentum = Vector3(0, 0, 0.5f);
  ConstantField field;
  stepBody(body, field, 0.1f);
  EXPECT_EQ(columnOf(body.node->matrix, 0), Vector3(1, 0, 0));
  EXPECT_FLOAT_EQ(body.angularVelocity.z, 3.0f);
  stepBody(body, field, 0.2f);
  const Vector3 x = columnOf(body.node->matrix, 0);
  const Vector3 y = columnOf(body.node->matrix, 1);
  // x' = x + dt (w x x) = (1, 0.3, 0), normalised.
  EXPECT_NEAR(x.y / x.x, 0.3f, 1e-6f);
  EXPECT_NEAR(x.x * x.x + x.y * x.y + x.z * x.z, 1.0f, 1e-6f);
  EXPECT_NEAR(x.x * y.x + x.y * y.y + x.z * y.z, 0.0f, 1e-6f);
  EXPECT_EQ(columnOf(body.node->matrix, 2), Vector3(0, 0, 1));
}

// The volume factor of the upper 3x3 of m (1 for a rotation).
double volumeOf(const Matrix4& m) {
  return double(m[0]) * (double(m[5]) * m[10] - double(m[9]) * m[6]) -
         double(m[4]) * (double(m[1]) * m[10] - double(m[9]) * m[2]) +
         double(m[8]) * (double(m[1]) * m[6] - double(m[5]) * m[2]);
}

// v turned by |w| dt about w, in double.
Vector3 turned(Vector3 v, Vector3 w, double dt) {
  const double size = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
  const double kx = w.x / size, ky = w.y / size, kz = w.z / size;
  const double c = std::cos(size * dt), s = std::sin(size * dt);
  const double along = (kx * v.x + ky * v.y + kz * v.z) * (1 - c);
  return Vector3(float(v.x * c + (ky * v.z - kz * v.y) * s + kx * along),
                 float(v.y * c + (kz * v.x - kx * v.z) * s + ky * along),
                 float(v.z * c + (kx * v.y - ky * v.x) * s + kz * along));
}

// One rigid step of a point body from the identity with angular velocity w over dt (the
// momentum is 0, so only this step turns it).
Matrix4 oneTurn(Vector3 w, float dt) {
  RigidBody body = bodyAt({0, 0, 0}, {0.01f, 0, 0});
  body.rotationMode = RigidBody::rigidRotation;
  body.angularVelocity = w;
  ConstantField field;
  stepBody(body, field, dt);
  return body.node->matrix;
}

struct FastTurnCase {
  const char* name;
  Vector3 w;
  float dt;
};

// Turns of many radians in one step (a fast spin at a low frame rate, or across a gap in the
// clip); about axes in the plane of columns 1 and 2 the Euler turn brings those columns
// together and flattened the body to a few percent of its volume.
const FastTurnCase kFastTurnCases[] = {
    {"TenRadiansAcrossColumnsOneAndTwo", {0, 7.0710678f, 7.0710678f}, 1.0f},
    {"ThreeRadiansSkew", {1, 2, 2}, 1.0f},
    {"SkewAxisBackwards", {3, 40, -7}, -0.2f},
};

class FastTurnTest : public testing::TestWithParam<FastTurnCase> {};

TEST_P(FastTurnTest, TurnsExactlyAndStaysRigid) {
  const FastTurnCase& c = GetParam();
  const Matrix4 m = oneTurn(c.w, c.dt);
  EXPECT_NEAR(volumeOf(m), 1.0, 1e-5);
  for (int col = 0; col < 3; ++col) {
    const Vector3 expected = turned(Vector3(col == 0, col == 1, col == 2), c.w, c.dt);
    const Vector3 got = columnOf(m, col);
    EXPECT_NEAR(got.x, expected.x, 1e-5) << "column " << col;
    EXPECT_NEAR(got.y, expected.y, 1e-5) << "column " << col;
    EXPECT_NEAR(got.z, expected.z, 1e-5) << "column " << col;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FastTurnTest, testing::ValuesIn(kFastTurnCases), test::CaseName());

TEST(StepBodyTest, ModerateTurnsKeepTheEulerStep) {
  // 0.19 rad about a skew axis: the Euler turn and its re-orthonormalisation, which differ
  // from the exact turn by more than 1e-4.
  const Vector3 w(0.5f, 1.0f, 1.5f);
  const float dt = 0.1f;
  const Matrix4 m = oneTurn(w, dt);
  auto euler = [&](Vector3 v) {
    return Vector3(float(v.x + dt * (double(w.y) * v.z - double(w.z) * v.y)),
                   float(v.y + dt * (double(w.z) * v.x - double(w.x) * v.z)),
                   float(v.z + dt * (double(w.x) * v.y - double(w.y) * v.x)));
  };
  auto unit = [](Vector3 v) {
    const double n = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return Vector3(float(v.x / n), float(v.y / n), float(v.z / n));
  };
  auto crossed = [](Vector3 a, Vector3 b) {
    return Vector3(float(double(a.y) * b.z - double(a.z) * b.y),
                   float(double(a.z) * b.x - double(a.x) * b.z),
                   float(double(a.x) * b.y - double(a.y) * b.x));
  };
  const Vector3 z = unit(euler({0, 0, 1}));
  const Vector3 x = crossed(unit(euler({0, 1, 0})), z);
  const Vector3 got = columnOf(m, 0);
  EXPECT_NEAR(got.x, x.x, 1e-6);
  EXPECT_NEAR(got.y, x.y, 1e-6);
  EXPECT_NEAR(got.z, x.z, 1e-6);
  EXPECT_GT(std::fabs(got.y - turned({1, 0, 0}, w, dt).y), 1e-4);
}

struct DegenerateShapeCase {
  const char* name;
  Vector3 lo, hi;
};

// Bounds without extent in two or three axes: no inertia about some axis.
const DegenerateShapeCase kDegenerateShapeCases[] = {
    {"Line", {0, 0, 0}, {2, 0, 0}},
    {"Point", {1, 1, 1}, {1, 1, 1}},
};

class DegenerateShapeTest : public testing::TestWithParam<DegenerateShapeCase> {};

TEST_P(DegenerateShapeTest, RigidBodyStaysFinite) {
  MeshLeaf leaf(boxMesh(GetParam().lo, GetParam().hi));
  RigidBody body;
  body.node->matrix[12] = 2.0f;
  body.node->inputs.append(&leaf.scene);
  body.shapeKind = RigidBody::boxShape;
  body.rotationMode = RigidBody::rigidRotation;
  body.initBody(0.0f);
  Swirl swirl;
  swirl.compute();
  for (int i = 1; i <= 120; ++i) stepBody(body, swirl, float(i) / 60.0f);
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(body.node->matrix[k])) << k;
  EXPECT_NEAR(volumeOf(body.node->matrix), 1.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, DegenerateShapeTest, testing::ValuesIn(kDegenerateShapeCases),
                         test::CaseName());

// A step runs once per body and frame: once its lists have their room it allocates nothing.
TEST(StepBodyTest, StepsAllocateNothing) {
  MeshLeaf leaf(boxMesh({-1, -1, -1}, {1, 1, 1}));
  RigidBody body;
  body.node->inputs.append(&leaf.scene);
  body.shapeKind = RigidBody::boxShape;
  body.rotationMode = RigidBody::rigidRotation;
  body.initBody(0.0f);
  body.linearVelocity = Vector3(1, 0, 0);
  Swirl swirl;
  swirl.compute();
  ImpulseField kick({0, 0, 1});
  stepBody(body, swirl, 0.01f);
  stepBody(body, kick, 0.01f);
  test::AllocationCount allocations;
  for (int i = 2; i < 200; ++i) {
    stepBody(body, swirl, 0.01f * float(i));
    stepBody(body, kick, 0.01f * float(i));
    body.setupShape();
  }
  stepBody(body, swirl, 3.0f);
  EXPECT_EQ(allocations.count(), 0);
}

}  // namespace
}  // namespace halvik
