// Small fixtures shared by the simulation tests: force fields with known output, hand-made
// box meshes and a wired Instancer with its scene, emitter and field.
#pragma once

#include <memory>
#include <vector>

#include "scene/instancer.h"
#include "scene/mesh_generators.h"
#include "scene/scene_structure.h"
#include "sim/emitters.h"
#include "sim/force_fields.h"
#include "sim/scene_physics.h"
// quadMesh and MeshLeaf: the mesh fixtures the scene tests use too.
#include "scene/scene_fixtures.h"

namespace halvik::test {

// The same force at every point.
class ConstantField : public PhysicsOperator {
 public:
  explicit ConstantField(Vector3 f = {}) : force(f) {}
  int32_t typeId() const override { return 9101; }
  void compute() override { markClean(); }
  void applyForces(ForceAccumulator& accumulator) override {
    ++calls;
    for (const Vector3& p : accumulator.points) {
      accumulator.appliedForces.append(AppliedForce{force, p});
    }
  }
  Vector3 force;
  int calls = 0;
};

// One impulse per step at the first sample point, and no force.
class ImpulseField : public PhysicsOperator {
 public:
  explicit ImpulseField(Vector3 j) : impulse(j) {}
  int32_t typeId() const override { return 9102; }
  void compute() override { markClean(); }
  void applyForces(ForceAccumulator& accumulator) override {
    if (accumulator.points.empty()) return;
    accumulator.appliedImpulses.append(AppliedForce{impulse, accumulator.points[0]});
  }
  Vector3 impulse;
};

// A mesh whose bounds are the box lo .. hi: two quads at opposite corners.
inline std::unique_ptr<SimpleMesh> boxMesh(Vector3 lo, Vector3 hi) {
  auto mesh = std::make_unique<SimpleMesh>();
  MeshQuad a;
  MeshQuad b;
  for (int i = 0; i < 4; ++i) {
    a.v[i].position = lo;
    b.v[i].position = hi;
  }
  mesh->mesh.quads = {a, b};
  return mesh;
}

// A translation over a leaf.
struct PlacedLeaf {
  MeshLeaf leaf;
  SceneTransform transform;
  PlacedLeaf(std::unique_ptr<SimpleMesh> m, Vector3 at) : leaf(std::move(m)) {
    transform.translation.setValue(Float3{at.x, at.y, at.z});
    transform.connectInput(&leaf.scene);
  }
};

// An Instancer over a scene root with a PointEmitter, and a SceneApplyPhysics over both.
struct Rig {
  Instancer instancer;
  PointEmitter emitter;
  SceneApplyPhysics physics;

  Rig(Operator& scene, Operator& field) {
    instancer.connectInput(&scene);
    instancer.connectInput(&emitter);
    physics.connectInput(&instancer);
    physics.connectInput(&field);
  }
  // One simulation pass at time t, as a frame with that local time would run it.
  void passAt(float t) {
    physics.simulationTime.setValue(t);
    physics.compute();
  }
};

}  // namespace halvik::test
