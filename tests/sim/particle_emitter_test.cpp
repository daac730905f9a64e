// ParticleEmitter: where and how particles start, against the plain definitions of each shape
// and of an even cone; the same particles from the same seed; births at a steady rate that
// do not depend on when the passes come; lifetimes and the particle limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "scene/mesh_generators.h"
#include "sim/emitters.h"
#include "sim/force_fields.h"
#include "sim/particle_math.h"
#include "sim/sim_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

namespace pm = particle_math;
using test::MeshLeaf;

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kSamples = 8000;

std::vector<ParticleEmitter::Start> startsOf(const ParticleEmitter& emitter) {
  std::vector<ParticleEmitter::Start> starts;
  for (uint32_t serial = 0; serial < kSamples; ++serial) starts.push_back(emitter.startOf(serial));
  return starts;
}

// ---- Shapes ----

// How far a point lies out in a shape of extents `size` about `centre`, 1 on its surface:
// the ellipsoid's radius for a sphere, the ellipse's for a disc (nowhere off its plane), the
// largest of the box's axes for a box or a mesh.
double reach(int32_t shape, Vector3 p, Vector3 centre, Vector3 size) {
  const Vector3 d = pm::subtract(p, centre);
  const double q[3] = {2.0 * d.x / size.x, 2.0 * d.y / size.y, 2.0 * d.z / size.z};
  if (shape == ParticleEmitter::sphereShape) {
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  }
  if (shape == ParticleEmitter::discShape) {
    return std::fabs(d.y) > 0.0f ? INFINITY : std::sqrt(q[0] * q[0] + q[2] * q[2]);
  }
  return std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])});
}

struct ShapeCase {
  const char* name;
  int32_t shape;
  int32_t surface;
  // The share of starts within the shape shrunk to half about its centre: 1/8 of a volume,
  // 1/4 of a disc, none of a surface, all of a point.
  double innerShare;
};
const ShapeCase kShapeCases[] = {
    {"Point", ParticleEmitter::pointShape, 0, 1.0},
    {"SphereVolume", ParticleEmitter::sphereShape, 0, 0.125},
    {"SphereSurface", ParticleEmitter::sphereShape, 1, 0.0},
    {"Disc", ParticleEmitter::discShape, 0, 0.25},
    {"DiscRim", ParticleEmitter::discShape, 1, 0.0},
    {"BoxVolume", ParticleEmitter::boxShape, 0, 0.125},
    {"BoxSurface", ParticleEmitter::boxShape, 1, 0.0},
    {"MeshSurface", ParticleEmitter::meshShape, 0, 0.0},  // a unit cube, scaled by size
};

class EmitterShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(EmitterShapeTest, StartsEvenlyOnOrInItsShape) {
  const ShapeCase& c = GetParam();
  const Vector3 centre(1, 2, -3), size(2, 1, 4);
  Cube cube;
  ParticleEmitter emitter;
  if (c.shape == ParticleEmitter::meshShape) emitter.connectInput(&cube);
  emitter.shape.setValue(c.shape);
  emitter.surface.setValue(c.surface);
  emitter.position.setValue(Float3{centre.x, centre.y, centre.z});
  emitter.size.setValue(Float3{size.x, size.y, size.z});
  emitter.compute();

  double inner = 0.0;
  double mean[3] = {0, 0, 0};
  std::map<int, int> faces;  // surfaces of a box: starts per axis of the face
  const bool boxSurface = (c.shape == ParticleEmitter::boxShape && c.surface != 0) ||
                          c.shape == ParticleEmitter::meshShape;
  for (const ParticleEmitter::Start& s : startsOf(emitter)) {
    const double r = reach(c.shape, s.position, centre, size);
    ASSERT_LE(r, 1.0 + 1e-5);
    if (c.surface != 0 || c.shape == ParticleEmitter::meshShape) {
      ASSERT_NEAR(r, 1.0, 1e-5);
    }
    if (r <= 0.5) inner += 1.0;
    mean[0] += s.position.x - centre.x;
    mean[1] += s.position.y - centre.y;
    mean[2] += s.position.z - centre.z;
    if (boxSurface) {
      const Vector3 d = pm::subtract(s.position, centre);
      const double q[3] = {std::fabs(2.0 * d.x / size.x), std::fabs(2.0 * d.y / size.y),
                           std::fabs(2.0 * d.z / size.z)};
      faces[q[0] >= q[1] && q[0] >= q[2] ? 0 : q[1] >= q[2] ? 1 : 2]++;
    }
  }
  EXPECT_NEAR(inner / kSamples, c.innerShare, 0.02);
  const double sizes[3] = {size.x, size.y, size.z};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean[k] / kSamples, 0.0, 0.03 * sizes[k]) << "axis " << k;
  if (!faces.empty()) {
    // The faces in proportion to their areas: 1 x 4, 2 x 4 and 2 x 1 of 14.
    EXPECT_NEAR(faces[0] / double(kSamples), 4.0 / 14.0, 0.02);
    EXPECT_NEAR(faces[1] / double(kSamples), 8.0 / 14.0, 0.02);
    EXPECT_NEAR(faces[2] / double(kSamples), 2.0 / 14.0, 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmitterShapeTest, testing::ValuesIn(kShapeCases), test::CaseName());

// ---- The cone ----

struct ConeCase {
  const char* name;
  Float3 direction;
  float spread;
};
const ConeCase kConeCases[] = {
    {"AThinJet", {0, 1, 0}, 0.0f},
    {"AFountain", {0, 1, 0}, 0.5f},
    {"AHalfSphereSideways", {1, 1, 0}, float(kPi / 2)},
    {"EveryDirection", {0, 0, -2}, float(kPi)},
    {"ASpreadBeyondPiIsEveryDirection", {0, 1, 0}, 7.0f},
};

class EmitterConeTest : public testing::TestWithParam<ConeCase> {};

// Evenly over the cone's cap: the cosine of the angle to the axis is even in cos(spread) .. 1,
// so its mean is (1 + cos(spread)) / 2, and the directions lean to no side.
TEST_P(EmitterConeTest, StartsEvenlyWithinTheCone) {
  const ConeCase& c = GetParam();
  ParticleEmitter emitter;
  emitter.direction.setValue(c.direction);
  emitter.spread.setValue(c.spread);
  emitter.compute();
  const Vector3 axis = pm::unitOr(Vector3(c.direction.x, c.direction.y, c.direction.z), {});
  const double spread = std::min(double(c.spread), kPi);
  double meanCos = 0.0;
  Vector3 sum;
  for (const ParticleEmitter::Start& s : startsOf(emitter)) {
    ASSERT_NEAR(pm::length(s.direction), 1.0, 1e-6);
    const double cosAngle = pm::dot(s.direction, axis);
    ASSERT_GE(cosAngle, std::cos(spread) - 1e-6);
    meanCos += cosAngle / kSamples;
    sum = pm::addScaled(sum, 1.0 / kSamples, s.direction);
  }
  EXPECT_NEAR(meanCos, (1.0 + std::cos(spread)) / 2.0, 0.02);
  const Vector3 aside = pm::addScaled(sum, -pm::dot(sum, axis), axis);
  EXPECT_LT(pm::length(aside), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmitterConeTest, testing::ValuesIn(kConeCases), test::CaseName());

TEST(EmitterStartTest, OutwardDirectionsLeaveADiscUpAndItsRimSideways) {
  for (int32_t rim : {0, 1}) {
    ParticleEmitter emitter;
    emitter.shape.setValue(ParticleEmitter::discShape);
    emitter.surface.setValue(rim);
    emitter.directionMode.setValue(ParticleEmitter::outward);
    emitter.compute();
    for (uint32_t serial = 0; serial < 200; ++serial) {
      const ParticleEmitter::Start s = emitter.startOf(serial);
      const Vector3 out = rim != 0 ? pm::unitOr(s.position, {}) : Vector3(0, 1, 0);
      ASSERT_NEAR(pm::dot(s.direction, out), 1.0, 1e-5) << "rim " << rim;
    }
  }
}

TEST(EmitterStartTest, OutwardDirectionsLeaveTheSphereWithinTheSpread) {
  ParticleEmitter emitter;
  emitter.shape.setValue(ParticleEmitter::sphereShape);
  emitter.surface.setValue(1);
  emitter.directionMode.setValue(ParticleEmitter::outward);
  emitter.spread.setValue(0.3f);
  emitter.compute();
  for (const ParticleEmitter::Start& s : startsOf(emitter)) {
    const Vector3 out = pm::unitOr(s.position, {});
    ASSERT_GE(pm::dot(s.direction, out), std::cos(0.3) - 1e-5);
  }
}

// Speeds and lifetimes spread evenly over mean -+ variance; a lifetime is never negative.
struct VarianceCase {
  const char* name;
  float mean, variance;
  double low, high;  // the range the values fill (a lifetime clamped at 0)
};
const VarianceCase kVarianceCases[] = {
    {"NoVariance", 2.0f, 0.0f, 2.0, 2.0},
    {"AroundTheMean", 3.0f, 1.0f, 2.0, 4.0},
    {"ReachingBelowZero", 1.0f, 2.0f, -1.0, 3.0},
};

class EmitterVarianceTest : public testing::TestWithParam<VarianceCase> {};

TEST_P(EmitterVarianceTest, SpeedsAndLifetimesFillTheirRangeEvenly) {
  const VarianceCase& c = GetParam();
  ParticleEmitter emitter;
  emitter.speed.setValue(c.mean);
  emitter.speedVariance.setValue(c.variance);
  emitter.lifetime.setValue(c.mean);
  emitter.lifetimeVariance.setValue(c.variance);
  emitter.compute();
  double speedMean = 0.0, lowest = INFINITY, highest = -INFINITY, lifeLowest = INFINITY;
  for (const ParticleEmitter::Start& s : startsOf(emitter)) {
    speedMean += s.speed / double(kSamples);
    lowest = std::min(lowest, double(s.speed));
    highest = std::max(highest, double(s.speed));
    lifeLowest = std::min(lifeLowest, double(s.lifetime));
    ASSERT_LE(s.speed, c.high + 1e-5);
    ASSERT_GE(s.speed, c.low - 1e-5);
    ASSERT_LE(s.lifetime, c.high + 1e-5);
  }
  EXPECT_NEAR(speedMean, c.mean, 0.02 * (1.0 + c.variance));
  EXPECT_NEAR(lowest, c.low, 0.01 * (1.0 + c.variance));
  EXPECT_NEAR(highest, c.high, 0.01 * (1.0 + c.variance));
  EXPECT_NEAR(lifeLowest, std::max(0.0, c.low), 0.01 * (1.0 + c.variance));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmitterVarianceTest, testing::ValuesIn(kVarianceCases),
                         test::CaseName());

// ---- In a simulation ----

// A ParticleEmitter under an Instancer, moved by its fields through a SceneApplyPhysics.
struct ParticleRig {
  MeshLeaf leaf{test::boxMesh({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})};
  Instancer instancer;
  ParticleEmitter emitter;
  Gravity gravity;
  Turbulence turbulence;
  Floor floor;
  ForceSum fields;
  SceneApplyPhysics physics;

  explicit ParticleRig(bool forces = true) {
    instancer.connectInput(&leaf.scene);
    instancer.connectInput(&emitter);
    if (forces) {
      fields.connectInput(&gravity);
      fields.connectInput(&turbulence);
      fields.connectInput(&floor);
    }
    physics.connectInput(&instancer);
    physics.connectInput(&fields);
    emitter.rate.setValue(40.0f);
    emitter.maxParticles.setValue(200);
    emitter.lifetime.setValue(1.5f);
    emitter.lifetimeVariance.setValue(0.5f);
    emitter.spread.setValue(0.6f);
    emitter.speed.setValue(5.0f);
    emitter.speedVariance.setValue(1.0f);
  }
  void passAt(float t) {
    physics.simulationTime.setValue(t);
    physics.compute();
  }
  // Passes at 60 per second from the first frame after 0 up to `frames`.
  void play(int frames) {
    for (int n = 1; n <= frames; ++n) passAt(float(n / 60.0));
  }
};

// What a frame shows of the particles: which live, where, and how far in their life.
struct LivingParticle {
  uint32_t serial;
  float birthTime, lifetime;
  Matrix4 matrix;
  bool operator==(const LivingParticle&) const = default;
};
std::vector<LivingParticle> living(Instancer& instancer) {
  std::vector<LivingParticle> found;
  for (const RigidBody& body : instancer.bodies()) {
    if (body.active)
      found.push_back({body.serial, body.birthTime, body.lifetime, body.node->matrix});
  }
  std::sort(found.begin(), found.end(),
            [](const LivingParticle& a, const LivingParticle& b) { return a.serial < b.serial; });
  return found;
}

TEST(ParticleSimulationTest, TheSameSeedGivesTheSameFramesAndAnotherSeedOthers) {
  ParticleRig first, again, other;
  other.emitter.seed.setValue(1);
  first.play(150);
  again.play(150);
  other.play(150);
  const std::vector<LivingParticle> shown = living(first.instancer);
  ASSERT_GT(shown.size(), 40u);
  EXPECT_TRUE(living(again.instancer) == shown);
  EXPECT_FALSE(living(other.instancer) == shown);

  // Played again from the start (the time back through 0), it shows the same frames again.
  first.passAt(0.0f);
  first.play(150);
  EXPECT_TRUE(living(first.instancer) == shown);
}

// Without forces a particle moves at its start velocity, so where it is depends only on when
// it was born: the births are the same whatever the passes, and each is already on its way
// by the time of the pass that starts it.
TEST(ParticleSimulationTest, BirthsAndFreeFlightDoNotDependOnWhenThePassesCome) {
  const std::vector<std::vector<float>> patterns = {
      {0.5f, 1.0f, 1.5f, 2.01f},
      {0.01f, 0.37f, 0.38f, 1.234f, 1.9f, 2.01f},
      {2.01f},
  };
  std::vector<LivingParticle> reference;
  for (const std::vector<float>& pattern : patterns) {
    ParticleRig rig(false);
    rig.emitter.rate.setValue(30.0f);
    rig.emitter.lifetime.setValue(10.0f);
    rig.emitter.lifetimeVariance.setValue(0.0f);
    for (float t : pattern) rig.passAt(t);
    const std::vector<LivingParticle> shown = living(rig.instancer);
    ASSERT_EQ(shown.size(), 60u);  // 30 a second, the last born at 2 s
    for (size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shown[i].serial, i);
      EXPECT_NEAR(shown[i].birthTime, double(i + 1) / 30.0, 1e-5);
      const ParticleEmitter::Start start = rig.emitter.startOf(shown[i].serial);
      const Vector3 expected = pm::addScaled(start.position, 2.01 - double(shown[i].birthTime),
                                             pm::scale(start.direction, start.speed));
      EXPECT_NEAR(shown[i].matrix[12], expected.x, 1e-4);
      EXPECT_NEAR(shown[i].matrix[13], expected.y, 1e-4);
      EXPECT_NEAR(shown[i].matrix[14], expected.z, 1e-4);
    }
  }
}

struct LifeCase {
  const char* name;
  float rate, lifetime;
  int32_t maxParticles;
  float at;
  std::vector<uint32_t> alive;  // the serials living at `at`
};
const LifeCase kLifeCases[] = {
    // Born at 0.1, 0.2, ...: at 2.05 those of the last half second live.
    {"RetiredAfterTheirLifetime", 10.0f, 0.5f, 100, 2.05f, {15, 16, 17, 18, 19}},
    // Ten live at once; those due while all live are never born, later ones take their place.
    {"NoMoreThanTheLimitLive", 100.0f, 10.0f, 10, 1.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"AZeroRateStartsNone", 0.0f, 10.0f, 10, 1.0f, {}},
    {"ANegativeLifetimeLivesNoTime", 10.0f, -1.0f, 10, 1.0f, {}},
};

class ParticleLifeTest : public testing::TestWithParam<LifeCase> {};

TEST_P(ParticleLifeTest, LiveForTheirLifetimeWithinTheLimit) {
  const LifeCase& c = GetParam();
  ParticleRig rig(false);
  rig.emitter.rate.setValue(c.rate);
  rig.emitter.lifetime.setValue(c.lifetime);
  rig.emitter.lifetimeVariance.setValue(0.0f);
  rig.emitter.maxParticles.setValue(c.maxParticles);
  rig.play(int(std::lround(c.at * 60.0f)));
  std::vector<uint32_t> serials;
  for (const LivingParticle& p : living(rig.instancer)) serials.push_back(p.serial);
  EXPECT_EQ(serials, c.alive);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleLifeTest, testing::ValuesIn(kLifeCases), test::CaseName());

}  // namespace
}  // namespace halvik
