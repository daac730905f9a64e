#include "sim/scene_physics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::ConstantField;
using test::MeshLeaf;
using test::PlacedLeaf;
using test::Rig;

// Two point bodies starting at (1, 0, 0) and (0, 2, 0), pushed along +X with unit force.
struct TwoBodies {
  PlacedLeaf a{test::quadMesh(0, 0, 1, 1), {1, 0, 0}};
  PlacedLeaf b{test::quadMesh(0, 0, 1, 1), {0, 2, 0}};
  SceneAdd scene;
  ConstantField field{{1, 0, 0}};
  Rig rig{scene, field};
  TwoBodies() {
    scene.connectInput(&a.transform);
    scene.connectInput(&b.transform);
  }
};

struct TimeCase {
  const char* name;
  float first, second;
  float x;   // body 0's x after both passes
  float vx;  // its velocity
  // A third pass on the same side of zero steps on from the second without a reset.
  float third;
  float thirdX;
};

const TimeCase kTimeCases[] = {
    // No reset: the second pass integrates with dt = -0.3 from velocity 0.5.
    {"BackwardsWithoutCrossingZero", 0.5f, 0.2f, float(1.0 + double(float(0.5 * -0.3))),
     float(0.5 + double(float(0.2f - 0.5f))), 0.7f, 0.95f},
    // Crossing zero either way resets, then steps from time 0.
    {"ForwardThenBelowZero", 0.5f, -0.1f, 1.0f, -0.1f, -0.3f, 1.02f},
    {"BelowZeroThenForward", -0.1f, 0.5f, 1.0f, 0.5f, 0.7f, 1.1f},
};

class SimulationTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(SimulationTimeTest, FollowsTheTimeAndResetsWhenItCrossesZero) {
  TwoBodies s;
  s.rig.passAt(GetParam().first);
  s.rig.passAt(GetParam().second);
  ASSERT_EQ(s.rig.instancer.instanceCount(), 2);
  const RigidBody& body = s.rig.instancer.bodies()[0];
  EXPECT_FLOAT_EQ(body.centreOfMass.x, GetParam().x);
  EXPECT_FLOAT_EQ(body.linearVelocity.x, GetParam().vx);
  EXPECT_EQ(body.node->matrix[12], body.centreOfMass.x);
  EXPECT_TRUE(body.active);

  // Moving on from the second pass's time: dt = third - second with the velocity reached.
  s.rig.passAt(GetParam().third);
  EXPECT_NEAR(body.node->matrix[12], GetParam().thirdX, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulationTimeTest, testing::ValuesIn(kTimeCases),
                         test::CaseName());

TEST(SimulationTest, MultiMeshBodiesStartActiveAtTheirWorldMatrices) {
  TwoBodies s;
  s.rig.passAt(1.0f);
  // The first pass resets (time crossed zero from the initial mark), then steps dt = 1.
  const RigidBody& b = s.rig.instancer.bodies()[1];
  EXPECT_EQ(b.centreOfMass, Vector3(0, 2, 0));
  EXPECT_EQ(b.linearVelocity, Vector3(1, 0, 0));
  s.rig.passAt(2.0f);
  EXPECT_EQ(b.centreOfMass, Vector3(1, 2, 0));
  EXPECT_EQ(b.node->matrix[12], 1.0f);
  EXPECT_EQ(b.node->matrix[13], 2.0f);
}

TEST(SimulationTest, OnlyRunsWhenTheTimeOrAnInputChanged) {
  TwoBodies s;
  s.rig.passAt(1.0f);
  const int calls = s.field.calls;
  RenderContext context;
  s.rig.physics.render(context);  // clean: no pass
  EXPECT_EQ(s.field.calls, calls);
  s.rig.physics.simulationTime.setValue(1.5f);
  s.rig.physics.render(context);
  EXPECT_EQ(s.field.calls, calls + 2);
  // Half a second on from the pass at 1 s, at the velocity 1 reached there.
  EXPECT_EQ(s.rig.instancer.bodies()[0].node->matrix[12], 1.5f);
}

// ---- Particles ----

struct Particles {
  MeshLeaf leaf{test::quadMesh(0, 0, 1, 1)};
  ConstantField field;
  Rig rig{leaf.scene, field};
};

TEST(EmissionTest, StartsParticlesAtTheOriginWithTheEmitVelocity) {
  Particles p;
  p.rig.emitter.upSpeed.setValue(4.0f);
  p.rig.passAt(0.25f);
  ASSERT_EQ(p.rig.instancer.instanceCount(), 10);
  for (const RigidBody& body : p.rig.instancer.bodies()) {
    EXPECT_TRUE(body.active);
    EXPECT_EQ(body.linearVelocity, Vector3(0, 4, 0));
    EXPECT_EQ(body.node->matrix, Matrix4::identity());
    EXPECT_EQ(body.birthTime, 0.25f);
  }
  p.rig.passAt(0.75f);
  EXPECT_EQ(p.rig.instancer.bodies()[9].centreOfMass, Vector3(0, 2, 0));
}

TEST(EmissionTest, RetiresAndRestartsInOnePassAsTheRateAllows) {
  Particles p;  // rate 3, lifetime 2, 10 particles
  p.rig.passAt(0.1f);
  for (const RigidBody& body : p.rig.instancer.bodies()) EXPECT_TRUE(body.active);

  p.rig.passAt(0.5f);  // one due (1.2), nobody free: the emission still counts as made
  for (const RigidBody& body : p.rig.instancer.bodies()) EXPECT_EQ(body.birthTime, 0.1f);

  // All ten are older than 2; 1.7 s since 0.5 at 3 per second restarts five (2.1 s since
  // 0.1 would restart six).
  p.rig.passAt(2.2f);
  const auto bodies = p.rig.instancer.bodies();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bodies[size_t(i)].active, i < 5);
    EXPECT_EQ(bodies[size_t(i)].birthTime, i < 5 ? 2.2f : 0.1f);
  }
}

// The first emission measures from the initial mark, 1e7 s back: at rates above about 215
// per second the count no longer fits in 32 bits. Every body starts all the same, on both
// sides of that threshold, and the mark moves to the pass's time.
struct RateCase {
  const char* name;
  float rate;
};
const RateCase kRateCases[] = {{"Rate200", 200.0f}, {"Rate300", 300.0f}, {"Rate1e9", 1e9f}};

class FirstEmissionTest : public testing::TestWithParam<RateCase> {};

TEST_P(FirstEmissionTest, StartsEveryBodyWhateverTheRate) {
  Particles p;
  p.rig.emitter.rate.setValue(GetParam().rate);
  p.rig.emitter.upSpeed.setValue(1.0f);
  p.rig.passAt(0.1f);
  ASSERT_EQ(p.rig.instancer.instanceCount(), 10);
  for (const RigidBody& body : p.rig.instancer.bodies()) EXPECT_TRUE(body.active);
  p.rig.passAt(1.0f);
  EXPECT_FLOAT_EQ(p.rig.instancer.bodies()[0].centreOfMass.y, 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstEmissionTest, testing::ValuesIn(kRateCases), test::CaseName());

int activeBodies(Instancer& instancer) {
  int n = 0;
  for (const RigidBody& body : instancer.bodies()) n += body.active;
  return n;
}

// Particles live 0.3 s, so the passes below find free bodies and show how many the rate
// allows since the last emission.
TEST(EmissionTest, CountsFromTheLastEmissionThatStartedAny) {
  Particles p;  // rate 3, 10 particles
  p.rig.emitter.lifetime.setValue(0.3f);
  p.rig.passAt(1.0f);  // the first emission starts all ten
  EXPECT_EQ(activeBodies(p.rig.instancer), 10);
  p.rig.passAt(1.2f);  // 0.6 due: truncated to none, and 1.0 stays the last emission
  EXPECT_EQ(activeBodies(p.rig.instancer), 10);
  p.rig.passAt(1.4f);  // all ten retire; 1.2 due since 1.0 (0.6 since 1.2 would start none)
  EXPECT_EQ(activeBodies(p.rig.instancer), 1);

  // Back in time: nothing is due, but the last emission follows the time, so 0.4 s later
  // one more starts (counting from 1.4 none would).
  p.rig.passAt(0.5f);
  EXPECT_EQ(activeBodies(p.rig.instancer), 1);
  p.rig.passAt(0.9f);
  EXPECT_EQ(activeBodies(p.rig.instancer), 2);
}

TEST(EmissionTest, CountChangeRecreatesBodiesWithTheInstancerParameters) {
  Particles p;
  p.rig.instancer.rotationMode.setValue(2);
  p.rig.instancer.shapeKind.setValue(1);
  p.rig.passAt(0.5f);
  p.rig.emitter.maxParticles.setValue(4);
  p.rig.passAt(1.0f);
  ASSERT_EQ(p.rig.instancer.instanceCount(), 4);
  for (const RigidBody& body : p.rig.instancer.bodies()) {
    EXPECT_EQ(body.rotationMode, 2);
    EXPECT_EQ(body.shapeKind, 1);
    EXPECT_EQ(body.samplePoints.count(), 9);
  }
  // New bodies start inactive; the 0.5 s since the last emission allow one start.
  EXPECT_TRUE(p.rig.instancer.bodies()[0].active);
  EXPECT_FALSE(p.rig.instancer.bodies()[1].active);
}

// ---- Quiet rules ----

TEST(SceneApplyPhysicsTest, WrongInputsSimulateNothing) {
  Particles p;
  p.rig.emitter.upSpeed.setValue(2.0f);
  // A field that is not a PhysicsOperator.
  SceneApplyPhysics wrongField;
  FloatOperator notAField(1.0f);
  wrongField.connectInput(&p.rig.instancer);
  wrongField.connectInput(&notAField);
  wrongField.simulationTime.setValue(1.0f);
  wrongField.compute();

  // One input only.
  SceneApplyPhysics alone;
  alone.connectInput(&p.rig.instancer);
  alone.simulationTime.setValue(1.0f);
  alone.compute();
  EXPECT_FALSE(alone.isDirty());

  // A first input that is not an Instancer.
  SceneApplyPhysics noInstancer;
  noInstancer.connectInput(&p.leaf.scene);
  noInstancer.connectInput(&p.field);
  noInstancer.simulationTime.setValue(1.0f);
  noInstancer.compute();
  EXPECT_EQ(p.field.calls, 0);

  // Particles started at 1 s would have risen by now; the first real pass starts them here.
  p.rig.passAt(1.5f);
  ASSERT_EQ(p.rig.instancer.instanceCount(), 10);
  for (const RigidBody& body : p.rig.instancer.bodies()) {
    EXPECT_EQ(body.node->matrix, Matrix4::identity());
  }
}

TEST(SceneApplyPhysicsTest, AnEmitterInputThatIsNoEmitterGivesNoParticles) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  ConstantField field;
  Swirl notAnEmitter;
  Instancer instancer;
  instancer.connectInput(&leaf.scene);
  instancer.connectInput(&notAnEmitter);
  SceneApplyPhysics physics;
  physics.connectInput(&instancer);
  physics.connectInput(&field);
  physics.simulationTime.setValue(1.0f);
  physics.compute();
  EXPECT_TRUE(instancer.singleMode());
  EXPECT_EQ(instancer.instanceCount(), 0);
}

// ---- Tumbling ----

// Cubes set out on a helix by a SceneMultiply, box bodies turning rigidly under a swirl whose
// pull grows with the distance (bodies that spin up to tens of radians per second).
struct TumblingSwarm {
  Cube cube;
  MeshToScene leaf;
  SceneMultiply helix;
  Swirl swirl;
  Rig rig{helix, swirl};
  TumblingSwarm() {
    cube.size.setValue(Float3{0.2f, 0.2f, 0.2f});
    leaf.connectInput(&cube);
    helix.count.setValue(48);
    helix.translation.setValue(Float3{1.15f, 0.03f, 0});
    helix.rotation.setValue(Float3{0.05f, 0.41f, 0.02f});
    helix.connectInput(&leaf);
    swirl.attraction.setValue(0.62f);
    swirl.spin.setValue(0.3f);
    swirl.attractionFalloff.setValue(-1.0f);
    swirl.spinFalloff.setValue(0.0f);
    rig.emitter.maxParticles.setValue(0);
    rig.instancer.shapeKind.setValue(RigidBody::boxShape);
    rig.instancer.rotationMode.setValue(RigidBody::rigidRotation);
  }
};

struct FramePatternCase {
  const char* name;
  int fps;
  bool clipGaps;  // the clip is off screen for one second in every three
};

const FramePatternCase kFramePatternCases[] = {
    {"SixtyFps", 60, false},
    {"FiveFps", 5, false},
    {"SixtyFpsWithClipGaps", 60, true},
};

class TumblingTest : public testing::TestWithParam<FramePatternCase> {};

TEST_P(TumblingTest, BodiesStayFiniteAndRigidForThirtySeconds) {
  const FramePatternCase& c = GetParam();
  TumblingSwarm swarm;
  int checked = 0;
  for (int64_t n = 0; n <= 30 * c.fps; ++n) {
    const int64_t ms = n * 1000 / c.fps;
    if (c.clipGaps && ms / 1000 % 3 == 1) continue;
    swarm.rig.passAt(float(double(ms) / 1000.0));
    for (const RigidBody& body : swarm.rig.instancer.bodies()) {
      const Matrix4& m = body.node->matrix;
      for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(m[k])) << "frame " << n;
      // The volume of the upper 3x3: a body flattened towards a line or a plane vanishes.
      const double volume = double(m[0]) * (double(m[5]) * m[10] - double(m[9]) * m[6]) -
                            double(m[4]) * (double(m[1]) * m[10] - double(m[9]) * m[2]) +
                            double(m[8]) * (double(m[1]) * m[6] - double(m[5]) * m[2]);
      ASSERT_NEAR(volume, 1.0, 0.01) << "frame " << n;
      ++checked;
    }
  }
  EXPECT_GT(checked, 48 * 20 * c.fps);
}

INSTANTIATE_TEST_SUITE_P(Cases, TumblingTest, testing::ValuesIn(kFramePatternCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
