/*
 * Turns small scenes into rigid bodies through an Instancer and checks which bodies are built,
 * when they are rebuilt and what they draw. The scene goes in as the first input and the emitter
 * as the second; compute() then makes one body per particle for a scene of one mesh, or one body
 * per placed mesh for a scene of several. Each body's node holds the matrix that the tests
 * compare, that they overwrite to stand in for a simulation, and that drawing reads. The last
 * tests render into a GL context and compare single pixels, clearing between frames so that an old
 * image cannot pass for a new one.
 */
#include "scene/instancer.h"

#include <gtest/gtest.h>

#include "platform/gl.h"
#include "sim/sim_fixtures.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using test::MeshLeaf;
using test::PlacedLeaf;

// Unit scale and no rotation, so only elements 12 to 14, the position, differ from the identity.
Matrix4 translation(float x, float y, float z) {
  return transformMatrix({1, 1, 1}, {x, y, z}, {0, 0, 0});
}

// An Instancer over a scene with a PointEmitter of `particles` particles.
struct Wired {
  // Declared before the instancer, so it is destroyed after the instancer that was handed its
  // address. The scene is the caller's and has to outlive this struct in the same way.
  PointEmitter emitter;
  Instancer instancer;
  Wired(Operator& scene, int32_t particles) {
    emitter.maxParticles.setValue(particles);
    // The order matters: the scene must be the first input and the emitter the second.
    instancer.connectInput(&scene);
    instancer.connectInput(&emitter);
  }
  // Copies the matrices in body order, so a result kept by a test does not follow later moves.
  std::vector<Matrix4> matrices() {
    std::vector<Matrix4> out;
    for (const RigidBody& b : instancer.bodies()) out.push_back(b.node->matrix);
    return out;
  }
};

// ---- Flattening ----

TEST(InstancerTest, OneMeshIsInstancedOncePerParticle) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  Wired w(leaf.scene, 5);
  w.instancer.compute();
  EXPECT_TRUE(w.instancer.singleMode());
  ASSERT_EQ(w.instancer.instanceCount(), 5);
  for (const RigidBody& body : w.instancer.bodies()) {
    EXPECT_FALSE(body.active);  // started by the simulation
    // Nothing above the mesh places it, so its world matrix is the identity.
    EXPECT_EQ(body.node->matrix, Matrix4::identity());
    ASSERT_EQ(body.node->inputs.count(), 1);
    // All five bodies point at the same mesh operator; the mesh is not copied per particle.
    EXPECT_EQ(body.node->inputs[0], &leaf.scene);
  }
}

TEST(InstancerTest, SeveralMeshesBecomeOneActiveBodyEachAtItsWorldMatrix) {
  PlacedLeaf a(test::quadMesh(0, 0, 1, 1), {1, 0, 0});
  PlacedLeaf b(test::quadMesh(0, 0, 1, 1), {0, 2, 0});
  SceneAdd scene;
  scene.connectInput(&a.transform);
  scene.connectInput(&b.transform);
  Wired w(scene, 5);  // the particle count plays no part
  w.instancer.compute();
  EXPECT_FALSE(w.instancer.singleMode());
  // Bodies come in the order in which the scene's inputs were connected, and the indices used
  // below rely on that.
  EXPECT_EQ(w.matrices(), (std::vector<Matrix4>{translation(1, 0, 0), translation(0, 2, 0)}));
  for (const RigidBody& body : w.instancer.bodies()) {
    EXPECT_TRUE(body.active);
    // The starting placement is kept beside the live one, and the two agree until something moves
    // the body.
    EXPECT_EQ(body.initialMatrix, body.node->matrix);
  }
  EXPECT_EQ(w.instancer.bodies()[1].node->inputs[0], &b.leaf.scene);
}

TEST(InstancerTest, EachSceneMultiplyCopyIsABody) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  SceneMultiply scene;
  scene.count.setValue(3);
  scene.translation.setValue(Float3{1, 0, 0});
  scene.rotation.setValue(Float3{0, 0, 0.5f});
  scene.connectInput(&leaf.scene);
  Wired w(scene, 1);
  w.instancer.compute();
  // One step of the multiply. Copy 0 has no step applied, copy 1 has one (m) and copy 2 has two (m
  // times m), so the steps accumulate rather than each copy being placed afresh.
  const Matrix4 m = transformMatrix({1, 1, 1}, {1, 0, 0}, {0, 0, 0.5f});
  EXPECT_EQ(w.matrices(), (std::vector<Matrix4>{Matrix4::identity(), m, multiply(m, m)}));
}

TEST(InstancerTest, TransformsMultiplyDownThePathAndTextureTransformsDoNot) {
  PlacedLeaf a(test::quadMesh(0, 0, 1, 1), {1, 0, 0});
  MeshLeaf b(test::quadMesh(0, 0, 1, 1));
  SceneTransformUV uv;  // moves texture coordinates only
  uv.translation.setValue(Float3{5, 5, 5});
  uv.connectInput(&b.scene);
  SceneAdd add;
  add.connectInput(&a.transform);
  add.connectInput(&uv);
  SceneTransform outer;
  outer.rotation.setValue(Float3{0, 0, 1.0f});
  outer.scale.setValue(Float3{2, 2, 2});
  outer.connectInput(&add);
  Wired w(outer, 1);
  w.instancer.compute();
  ASSERT_EQ(w.instancer.instanceCount(), 2);
  // The outer transform stands on the left, so the leaf's offset of 1 along x is itself doubled
  // and turned by it. The reverse order would leave that offset at length 1.
  EXPECT_EQ(w.matrices()[0], multiply(outer.matrix, a.transform.matrix));
  // Had the texture transform counted, its offset of (5, 5, 5) would show up here.
  EXPECT_EQ(w.matrices()[1], outer.matrix);
}

TEST(InstancerTest, ASceneWithoutMeshesHasNoBodies) {
  SceneAdd empty;
  SceneTransform scene;
  scene.connectInput(&empty);
  Wired w(scene, 5);
  w.instancer.compute();
  EXPECT_EQ(w.instancer.instanceCount(), 0);
  EXPECT_EQ(w.instancer.flattened(), nullptr);
}

TEST(InstancerTest, NegativeParticleCountGivesNoBodies) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  Wired w(leaf.scene, -3);
  w.instancer.compute();
  // The mode follows from the number of meshes, one here, and holds even when the particle count
  // leaves no bodies.
  EXPECT_TRUE(w.instancer.singleMode());
  EXPECT_EQ(w.instancer.instanceCount(), 0);
}

// A count that would only exhaust memory (a million bodies take gigabytes) gets the limit.
TEST(InstancerTest, ParticleCountAboveTheLimitGetsTheLimit) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  // Two thousand million still fits in an int32_t, so the limit is tested with a large positive
  // count and not with one that has wrapped to negative.
  Wired w(leaf.scene, 2000000000);
  w.instancer.compute();
  EXPECT_EQ(w.instancer.instanceCount(), kMaxParticles);
}

TEST(InstancerTest, WithoutTwoInputsNothingIsBuilt) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  Instancer instancer;
  instancer.connectInput(&leaf.scene);
  instancer.compute();
  // compute() clears the dirty flag even when it has too little input to build anything.
  EXPECT_FALSE(instancer.isDirty());
  EXPECT_EQ(instancer.instanceCount(), 0);
  EXPECT_EQ(instancer.flattened(), nullptr);
}

TEST(InstancerTest, ItsSceneInputIsItsOnlySceneChild) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  Instancer bare;
  int visits = 0;
  traverse(&bare, [&](SceneOperator*) { ++visits; }, {});
  EXPECT_EQ(visits, 1);  // an Instancer without inputs has no children to walk into

  Wired w(leaf.scene, 2);
  std::vector<SceneOperator*> seen;
  traverse(&w.instancer, [&](SceneOperator* node) { seen.push_back(node); }, {});
  // The instancer is visited before its child, and the emitter, though connected as an input, is
  // not visited at all.
  EXPECT_EQ(seen, (std::vector<SceneOperator*>{&w.instancer, &leaf.scene}));
}

// ---- Changes ----

TEST(InstancerTest, HandsItsParametersToTheBodiesOnEveryCompute) {
  MeshLeaf leaf(test::boxMesh({0, 0, 0}, {1, 1, 1}));
  Wired w(leaf.scene, 3);
  w.instancer.compute();
  // Kept only to compare addresses with the node found after the second compute().
  const SceneTransform* node = w.instancer.bodies()[0].node.get();
  w.instancer.shapeKind.setValue(1);
  w.instancer.rotationMode.setValue(2);
  w.instancer.stretchBySpeed.setValue(1);
  w.instancer.compute();
  EXPECT_EQ(w.instancer.bodies()[0].node.get(), node);  // not recreated
  for (const RigidBody& body : w.instancer.bodies()) {
    EXPECT_EQ(body.shapeKind, 1);
    // A box has eight corners; the ninth sample point is the extra one at index 0 that the floor
    // tests skip when they look for the lowest corner.
    EXPECT_EQ(body.samplePoints.count(), 9);
    EXPECT_EQ(body.rotationMode, 2);
    EXPECT_EQ(body.stretchBySpeed, 1);
  }
}

TEST(InstancerTest, RebuildsOnlyWhenTheSceneChanges) {
  PlacedLeaf a(test::quadMesh(0, 0, 1, 1), {1, 0, 0});
  PlacedLeaf b(test::quadMesh(0, 0, 1, 1), {0, 2, 0});
  SceneAdd scene;
  scene.connectInput(&a.transform);
  scene.connectInput(&b.transform);
  Wired w(scene, 1);
  w.instancer.compute();
  // Element 12 is the x position. A rebuild would put back the 1 from the scene, so the 7 works as
  // a marker that the body survived.
  w.instancer.bodies()[0].node->matrix[12] = 7.0f;  // as a simulation would move it

  w.emitter.upSpeed.setValue(3.0f);  // an emitter change alone keeps the bodies
  w.instancer.compute();
  EXPECT_EQ(w.instancer.bodies()[0].node->matrix[12], 7.0f);

  // A change within the scene does rebuild: the new placement of 4 replaces the marker, and the
  // simulated position is lost.
  a.transform.translation.setValue(Float3{4, 0, 0});
  w.instancer.compute();
  EXPECT_EQ(w.matrices()[0], translation(4, 0, 0));
}

TEST(InstancerTest, SingleMeshBodiesFollowTheParticleCount) {
  MeshLeaf leaf(test::quadMesh(0, 0, 1, 1));
  Wired w(leaf.scene, 5);
  w.instancer.compute();
  w.emitter.maxParticles.setValue(8);
  w.instancer.compute();  // the emitter alone does not rebuild ...
  EXPECT_EQ(w.instancer.instanceCount(), 5);
  w.instancer.syncInstanceCount(&w.emitter);  // ... the simulation resizes once per pass
  EXPECT_EQ(w.instancer.instanceCount(), 8);
  // A second call with an unchanged count must leave the bodies as they are.
  w.instancer.syncInstanceCount(&w.emitter);
  EXPECT_EQ(w.instancer.instanceCount(), 8);
}

// ---- Drawing ----

using InstancerDrawTest = test::GlSceneTest;

TEST_F(InstancerDrawTest, DrawsEveryBodysMeshUnderItsMatrix) {
  PlacedLeaf a(test::quadMesh(-0.1f, -0.1f, 0.1f, 0.1f, rgba(255, 0, 0, 255)), {-0.5f, 0, 0});
  PlacedLeaf b(test::quadMesh(-0.1f, -0.1f, 0.1f, 0.1f, rgba(0, 255, 0, 255)), {0.5f, 0.5f, 0});
  SceneAdd scene;
  scene.connectInput(&a.transform);
  scene.connectInput(&b.transform);
  Wired w(scene, 1);
  renderBothPasses(w.instancer);
  EXPECT_EQ(pixelAt(-0.5f, 0), rgba(255, 0, 0, 255));
  EXPECT_EQ(pixelAt(0.5f, 0.5f), rgba(0, 255, 0, 255));
  EXPECT_EQ(pixelAt(0, 0), rgba(0, 0, 0, 255));

  // A moved body draws where its node matrix now is.
  w.instancer.bodies()[0].node->matrix[13] = -0.5f;
  // Without the clear, the red square from the first frame would still show at its old place.
  glClear(GL_COLOR_BUFFER_BIT);
  renderBothPasses(w.instancer);
  // The first square has moved from y 0 to y -0.5. Drawing again must not rebuild the bodies, or
  // the moved matrix would be reset.
  EXPECT_EQ(pixelAt(-0.5f, 0), rgba(0, 0, 0, 255));
  EXPECT_EQ(pixelAt(-0.5f, -0.5f), rgba(255, 0, 0, 255));
}

TEST_F(InstancerDrawTest, ASceneWithoutMeshesDrawsNothing) {
  SceneAdd empty;
  Wired w(empty, 4);
  renderBothPasses(w.instancer);
  for (const Color& c : test::readPixels(0, 0, test::kGlTestWidth, test::kGlTestHeight)) {
    ASSERT_EQ(c, rgba(0, 0, 0, 255));
  }
}

// A ParticleEmitter's particle is drawn in its colour and at its size for its age, and not
// at all once its life is over.
TEST_F(InstancerDrawTest, DrawsAParticleInTheColourAndSizeOfItsAge) {
  // Green on purpose: the particle is expected in pure red at birth, so its colour must replace
  // the mesh's. Multiplying the two would give black.
  MeshLeaf square(test::quadMesh(-0.1f, -0.1f, 0.1f, 0.1f, rgba(0, 255, 0, 255)));
  Instancer instancer;
  ParticleEmitter emitter;
  ForceSum still;  // no fields: the particle stays where it starts
  SceneApplyPhysics physics;
  instancer.connectInput(&square.scene);
  instancer.connectInput(&emitter);
  physics.connectInput(&instancer);
  physics.connectInput(&still);
  // One birth every 1 / 0.4 = 2.5 s.
  emitter.rate.setValue(0.4f);  // born at 2.5 s, 5 s, ...
  emitter.maxParticles.setValue(1);
  emitter.speed.setValue(0.0f);
  emitter.startColour.setValue(rgba(255, 0, 0, 255));
  emitter.endColour.setValue(rgba(0, 0, 255, 255));
  emitter.startSize.setValue(1.0f);
  emitter.endSize.setValue(3.0f);

  struct Moment {
    float t;
    Color inner, middle;  // at (0.05, 0) and (0.15, 0): inside the square at size 1 and 2
  };
  const Moment moments[] = {
      {2.5f, rgba(255, 0, 0, 255), rgba(0, 0, 0, 255)},        // born: red, size 1
      {3.5f, rgba(128, 0, 128, 255), rgba(128, 0, 128, 255)},  // half its life: size 2
      {4.9f, rgba(0, 0, 0, 255), rgba(0, 0, 0, 255)},          // gone, the next not yet born
  };
  // One simulation is carried through all the moments, so their times have to rise.
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.t);
    physics.simulationTime.setValue(m.t);
    physics.compute();
    glClear(GL_COLOR_BUFFER_BIT);
    RenderContext context;
    renderDrawPass(instancer, context);
    // Allows one level per channel, since halfway between 0 and 255 is 127.5 and may round either
    // way. Alpha is not compared.
    const auto near = [](Color a, Color b) {
      return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    EXPECT_TRUE(near(pixelAt(0.05f, 0), m.inner)) << testing::PrintToString(pixelAt(0.05f, 0));
    EXPECT_TRUE(near(pixelAt(0.15f, 0), m.middle)) << testing::PrintToString(pixelAt(0.15f, 0));
    // Outside the square at each moment: its half width is 0.1 at size 1 and 0.1 * 2 = 0.2 at size
    // 2. At the end size of 3 it would reach 0.3 and cover this point.
    EXPECT_EQ(pixelAt(0.25f, 0), rgba(0, 0, 0, 255));
  }
}

struct FacingCase {
  const char* name;
  int32_t faceViewer;
  float litX, litY;  // where the bar along the instance's +X shows on screen
};

const FacingCase kFacingCases[] = {
    {"TurnedWithTheView", 0, 0.0f, 0.6f},
    {"FacingTheViewer", 1, 0.6f, 0.0f},
};

// The GL fixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class InstancerFacingTest : public InstancerDrawTest,
                            public testing::WithParamInterface<FacingCase> {};

TEST_P(InstancerFacingTest, CancelsTheViewRotationWhenAsked) {
  MeshLeaf bar(test::quadMesh(0.0f, -0.1f, 0.8f, 0.1f));
  Wired w(bar.scene, 1);
  w.instancer.faceViewer.setValue(GetParam().faceViewer);
  glMatrixMode(GL_MODELVIEW);
  // A quarter turn takes the bar from +X to +Y on screen. Its length of 0.8 shrinks to 0.72 under
  // the scale below, so the probe at 0.6 still lands on it in both cases.
  glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
  glScalef(0.9f, 0.9f, 0.9f);  // a scaled view still only loses its rotation
  renderBothPasses(w.instancer);
  const float x = GetParam().litX, y = GetParam().litY;
  EXPECT_EQ(pixelAt(x, y), rgba(255, 255, 255, 255));
  // Nothing at the other three quarter turns.
  EXPECT_EQ(pixelAt(-x, -y), rgba(0, 0, 0, 255));
  // One of the two coordinates is 0, so swapping them gives the neighbouring quarter turn: (0,
  // 0.6) becomes (0.6, 0), just where the other case expects the bar.
  EXPECT_EQ(pixelAt(y, x), rgba(0, 0, 0, 255));
  EXPECT_EQ(pixelAt(-y, -x), rgba(0, 0, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstancerFacingTest, testing::ValuesIn(kFacingCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
