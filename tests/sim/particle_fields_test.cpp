// Gravity, Drag, Turbulence and Attractor against the laws they follow: free fall, the
// exponential decay of drag that never reverses a velocity, a curl noise without sources or
// sinks, and a pull that weakens with the distance and is soft at its core.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/curl_noise.h"
#include "sim/force_fields.h"
#include "sim/particle_math.h"
#include "sim/rigid_body.h"
#include "sim/sim_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

namespace pm = particle_math;

constexpr float kStep = 1.0f / 60.0f;

// The force a field gives a body of one point at p moving at v, over a step of dt.
Vector3 forceAt(PhysicsOperator& field, Vector3 p, Vector3 v = {}, float dt = kStep) {
  field.compute();
  ForceAccumulator a;
  a.clear();
  a.points.append(p);
  a.linearVelocity = v;
  a.timeStep = dt;
  field.applyForces(a);
  Vector3 sum;
  for (const AppliedForce& f : a.appliedForces) sum = pm::add(sum, f.force);
  return sum;
}

// A body at `at` moving at `velocity`, last stepped at time 0: a point, or a unit box turning
// as a rigid body.
RigidBody bodyAt(Vector3 at, Vector3 velocity, bool box) {
  static test::MeshLeaf leaf{test::boxMesh({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})};
  RigidBody body;
  body.node->inputs.append(&leaf.scene);
  body.node->matrix[12] = at.x;
  body.node->matrix[13] = at.y;
  body.node->matrix[14] = at.z;
  if (box) {
    body.shapeKind = RigidBody::boxShape;
    body.rotationMode = RigidBody::rigidRotation;
  }
  body.initBody(0.0f);
  body.linearVelocity = velocity;
  return body;
}

void run(RigidBody& body, PhysicsOperator& field, float seconds) {
  field.compute();
  const int steps = int(std::lround(seconds / kStep));
  for (int i = 1; i <= steps; ++i) stepBody(body, field, float(i * double(kStep)));
}

TEST(GravityTest, PointsAndBoxesFallAlike) {
  Gravity gravity;
  gravity.acceleration.setValue(Float3{0, -10, 0});
  for (bool box : {false, true}) {
    SCOPED_TRACE(box ? "box" : "point");
    RigidBody body = bodyAt({0, 0, 0}, {1, 0, 0}, box);
    run(body, gravity, 1.0f);
    EXPECT_NEAR(body.linearVelocity.y, -10.0, 1e-3);
    EXPECT_NEAR(body.linearVelocity.x, 1.0, 1e-6);
    EXPECT_NEAR(body.centreOfMass.y, -5.0, 10.0 * kStep);  // within a step of s = g t^2 / 2
    EXPECT_NEAR(pm::length(body.angularVelocity), 0.0, 1e-6);
  }
}

struct DragCase {
  const char* name;
  float linear, quadratic;
  Float3 wind;
  Vector3 start;
  float seconds;
  Vector3 expected;  // the velocity after `seconds`
  double tolerance;
};
const DragCase kDragCases[] = {
    // Linear drag: v(t) = v0 exp(-k t), whatever the step.
    {"DecaysExponentially",
     0.5f,
     0.0f,
     {0, 0, 0},
     {4, 0, 0},
     2.0f,
     {float(4 * std::exp(-1.0)), 0, 0},
     1e-3},
    // Carried along: the velocity relative to the wind decays.
    {"TowardsTheWind",
     1.0f,
     0.0f,
     {0, 2, 0},
     {0, 0, 0},
     3.0f,
     {0, float(2 * (1 - std::exp(-3.0))), 0},
     1e-3},
    // However strong, a step takes away no more than the whole relative velocity.
    {"AHugeRateStopsWithoutReversing", 1e9f, 0.0f, {0, 0, 0}, {3, -1, 2}, kStep, {0, 0, 0}, 1e-6},
    {"AHugeQuadraticRateStopsWithoutReversing",
     0.0f,
     1e9f,
     {0, 0, 0},
     {3, -1, 2},
     kStep,
     {0, 0, 0},
     1e-3},
    // dv/dt = -c v^2: v(t) = v0 / (1 + c v0 t).
    {"QuadraticSlowsAsOneOverTime",
     0.0f,
     0.5f,
     {0, 0, 0},
     {2, 0, 0},
     2.0f,
     {2.0f / 3.0f, 0, 0},
     0.01},
};

class DragTest : public testing::TestWithParam<DragCase> {};

TEST_P(DragTest, SlowsAsTheLawSays) {
  const DragCase& c = GetParam();
  Drag drag;
  drag.linear.setValue(c.linear);
  drag.quadratic.setValue(c.quadratic);
  drag.wind.setValue(c.wind);
  RigidBody body = bodyAt({0, 0, 0}, c.start, false);
  run(body, drag, c.seconds);
  EXPECT_NEAR(body.linearVelocity.x, c.expected.x, c.tolerance);
  EXPECT_NEAR(body.linearVelocity.y, c.expected.y, c.tolerance);
  EXPECT_NEAR(body.linearVelocity.z, c.expected.z, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, DragTest, testing::ValuesIn(kDragCases), test::CaseName());

float& component(Vector3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The divergence of the curl noise, by central differences, is nothing beside its size.
TEST(CurlNoiseTest, HasNoSourcesOrSinks) {
  for (int32_t octaves : {1, 3}) {
    double divergence = 0.0, size = 0.0;
    for (int i = 0; i < 200; ++i) {
      const Vector3 q(float(0.37 * i - 20.0), float(0.0011 * i * i + 1.5), float(-0.23 * i));
      double div = 0.0;
      for (int axis = 0; axis < 3; ++axis) {
        Vector3 plus = q, minus = q;
        component(plus, axis) += 1e-3f;
        component(minus, axis) -= 1e-3f;
        Vector3 high = curlNoise(plus, 5, octaves), low = curlNoise(minus, 5, octaves);
        div += (double(component(high, axis)) - component(low, axis)) /
               (double(component(plus, axis)) - component(minus, axis));
      }
      divergence += std::fabs(div);
      size += pm::length(curlNoise(q, 5, octaves));
    }
    EXPECT_LT(divergence / size, 0.02) << octaves << " octaves";
    EXPECT_GT(size / 200.0, 0.2) << "it swirls";
    EXPECT_LT(size / 200.0, 3.0);
  }
}

TEST(CurlNoiseTest, IsTheSameForASeedAndNothingWhereTheLatticeEnds) {
  const Vector3 q(1.3f, -2.7f, 0.4f);
  EXPECT_EQ(curlNoise(q, 9, 2), curlNoise(q, 9, 2));
  EXPECT_NE(curlNoise(q, 9, 2), curlNoise(q, 10, 2));
  EXPECT_EQ(curlNoise(Vector3(2e9f, 0, 0), 9, 2), Vector3());
  EXPECT_EQ(curlNoise(Vector3(NAN, 0, 0), 9, 2), Vector3());
  Turbulence flat;
  flat.scale.setValue(0.0f);
  EXPECT_EQ(forceAt(flat, q), Vector3());
}

struct AttractorCase {
  const char* name;
  float strength, falloff, radius;
  Vector3 at;           // the body, with the attractor at (1, 2, 3)
  double expectedPull;  // the size of the force towards the attractor (negative: away)
};
const AttractorCase kAttractorCases[] = {
    {"TheSameEverywhere", 5.0f, 0.0f, 0.25f, {1, 2, 13}, 5.0},
    {"WeakeningWithTheSquare", 8.0f, 2.0f, 0.25f, {1, 4, 3}, 2.0},
    {"PushingAway", -3.0f, 1.0f, 0.25f, {4, 2, 3}, -1.0},
    // Inside the core: the pull at its edge, scaled down to nothing at the centre.
    {"SoftInsideItsCore", 4.0f, 1.0f, 2.0f, {1, 2, 4}, 4.0 / 2.0 * 0.5},
    {"NothingAtTheCentre", 4.0f, 1.0f, 0.0f, {1, 2, 3}, 0.0},
};

class AttractorTest : public testing::TestWithParam<AttractorCase> {};

TEST_P(AttractorTest, PullsTowardsItsCentre) {
  const AttractorCase& c = GetParam();
  Attractor attractor;
  attractor.position.setValue(Float3{1, 2, 3});
  attractor.strength.setValue(c.strength);
  attractor.falloff.setValue(c.falloff);
  attractor.radius.setValue(c.radius);
  const Vector3 f = forceAt(attractor, c.at);
  const Vector3 towards = pm::unitOr(pm::subtract(Vector3(1, 2, 3), c.at), {});
  EXPECT_NEAR(pm::dot(f, towards), c.expectedPull, 1e-5);
  EXPECT_NEAR(pm::length(pm::addScaled(f, -pm::dot(f, towards), towards)), 0.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, AttractorTest, testing::ValuesIn(kAttractorCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
