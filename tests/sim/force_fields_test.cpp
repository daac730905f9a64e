/*
 * Checks the force Swirl adds for each point and the emission record PointEmitter fills in. Points
 * go into a ForceAccumulator, applyForces walks them, and the results are read back from
 * appliedForces. At distance h from the origin the pull is attraction * h^-attractionFalloff
 * towards the origin, and the swirl about Y is spin * h^-spinFalloff times the unit direction.
 * PointEmitter publishes its parameters only through compute().
 */
#include "sim/force_fields.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/emitters.h"
#include "support/case_name.h"

namespace halvik {
namespace {

struct SwirlCase {
  const char* name;
  float attraction, spin, attractionFalloff, spinFalloff;
  Vector3 point;
  Vector3 force;
};

// Has to stay above kSwirlCases, which reads it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const float kRoot2 = std::sqrt(2.0f);

const SwirlCase kSwirlCases[] = {
    // Pull (-1/sqrt2, 0, 0) plus the unit swirl (0, 0, -1).
    {"DefaultsOnPlusX", 1, 1, 0.5f, 0, {2, 0, 0}, {-1 / kRoot2, 0, -1}},
    // Points on +Z are pushed towards +X.
    {"SpinOnlyOnPlusZ", 0, 1, 0.5f, 0, {0, 0, 1}, {1, 0, 0}},
    // On the Y axis there is no swirl, only the pull a = 2 * 3^-0.5.
    {"OnTheYAxis", 2, 1, 0.5f, 0, {0, 3, 0}, {0, -2 / std::sqrt(3.0f), 0}},
    // The swirl falls off with distance too: 3 * 4^-1 about Y at (0, 0, 4), no pull.
    {"SpinFalloff", 0, 3, 0, 1, {0, 0, 4}, {0.75f, 0, 0}},
};

class SwirlTest : public testing::TestWithParam<SwirlCase> {};

TEST_P(SwirlTest, AppliesOneForceAtThePoint) {
  const SwirlCase& c = GetParam();
  Swirl swirl;
  swirl.attraction.setValue(c.attraction);
  swirl.spin.setValue(c.spin);
  swirl.attractionFalloff.setValue(c.attractionFalloff);
  swirl.spinFalloff.setValue(c.spinFalloff);
  ForceAccumulator accumulator;
  accumulator.points.append(c.point);
  swirl.applyForces(accumulator);
  ASSERT_EQ(accumulator.appliedForces.count(), 1);
  const AppliedForce& f = accumulator.appliedForces[0];
  EXPECT_FLOAT_EQ(f.force.x, c.force.x);
  EXPECT_FLOAT_EQ(f.force.y, c.force.y);
  EXPECT_FLOAT_EQ(f.force.z, c.force.z);
  EXPECT_EQ(f.point, c.point);
  EXPECT_EQ(accumulator.appliedImpulses.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwirlTest, testing::ValuesIn(kSwirlCases), test::CaseName());

// The origin has no direction to pull along and 1 / h would be infinite, so it gets no entry.
// Three points give two forces, which means that indices in appliedForces need not match those in
// points; each force carries its own point instead.
TEST(SwirlTest, SkipsTheOriginAndKeepsThePointOrder) {
  Swirl swirl;
  ForceAccumulator accumulator;
  accumulator.points.append(Vector3(0, 0, 1));
  accumulator.points.append(Vector3(0, 0, 0));
  accumulator.points.append(Vector3(2, 0, 0));
  swirl.applyForces(accumulator);
  ASSERT_EQ(accumulator.appliedForces.count(), 2);
  EXPECT_EQ(accumulator.appliedForces[0].point, Vector3(0, 0, 1));
  EXPECT_EQ(accumulator.appliedForces[1].point, Vector3(2, 0, 0));
}

TEST(SwirlTest, RoundsEveryStoreToFloat) {
  // A point whose distance is not representable: the force is rebuilt here from the same
  // float stores, so any store done in double (or skipped) shows in the last bits.
  const Vector3 p(0.3f, -1.7f, 2.9f);
  Swirl swirl;
  swirl.attraction.setValue(1.3f);
  swirl.spin.setValue(0.7f);
  swirl.attractionFalloff.setValue(0.45f);
  swirl.spinFalloff.setValue(1.25f);
  ForceAccumulator accumulator;
  accumulator.points.append(p);
  swirl.applyForces(accumulator);
  ASSERT_EQ(accumulator.appliedForces.count(), 1);

  const float squares = float(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
  const float h = float(std::sqrt(double(squares)));
  const float l = float(1.0 / h);
  // The unit direction is negated and so points to the origin; the swirl is then (-nz, 0, nx) * s,
  // which pushes a point on +Z towards +X.
  const float nx = float(-double(p.x) * l), ny = float(-double(p.y) * l);
  const float nz = float(-double(p.z) * l);
  // The power is rounded to float before the multiplication. The literal 1.25 is exact in float,
  // while 0.45 is not and must go through 0.45f to match the stored parameter.
  const float s = float(double(float(std::pow(double(h), -1.25))) * 0.7f);
  const float a = float(double(float(std::pow(double(h), -double(0.45f)))) * 1.3f);
  const Vector3 expected(float(double(float(-double(nz) * s)) + float(double(nx) * a)),
                         float(double(ny) * a),
                         float(double(float(double(nx) * s)) + float(double(nz) * a)));
  EXPECT_EQ(accumulator.appliedForces[0].force, expected);
}

TEST(PointEmitterTest, StartsParticlesAtTheOriginMovingUp) {
  PointEmitter emitter;
  emitter.upSpeed.setValue(4.0f);
  emitter.compute();
  EXPECT_FALSE(emitter.isDirty());
  EXPECT_EQ(emitter.emission.emitVelocity, Vector3(0, 4, 0));
  EXPECT_EQ(emitter.emission.emitterMatrix, Matrix4::identity());
  // Only upSpeed was set, so lifetime, count and rate show their defaults.
  EXPECT_EQ(emitter.emission.particleLifetime, 2.0f);
  EXPECT_EQ(emitter.emission.particleCount, 10);
  EXPECT_EQ(emitter.emission.emissionRate, 3.0f);
}

TEST(PointEmitterTest, FollowsItsParametersOnlyWhenRecomputed) {
  PointEmitter emitter;
  emitter.compute();
  emitter.maxParticles.setValue(7);
  emitter.rate.setValue(12.0f);
  EXPECT_EQ(emitter.emission.particleCount, 10);
  emitter.compute();
  EXPECT_EQ(emitter.emission.particleCount, 7);
  EXPECT_EQ(emitter.emission.emissionRate, 12.0f);
}

}  // namespace
}  // namespace halvik
