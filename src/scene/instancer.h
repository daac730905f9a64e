// Instancer: turns the meshes of a scene into rigid bodies and draws every body's mesh under
// the body's own matrix.
//
// Its inputs are a scene (first) and an emitter (second). When the scene's changeCount moves,
// the scene is flattened into (MeshToScene, world matrix) pairs. Several meshes give one body
// each, starting at its world matrix (multi-mesh mode); exactly one mesh is instanced once per
// emitter particle (single-mesh mode). The simulation (SceneApplyPhysics) moves the bodies; the
// Instancer only creates them, hands its parameters to them and draws them, in immediate mode
// with vertices transformed on the CPU.
//
// Quiet rules: without exactly two inputs nothing is computed or drawn; an emitter input that
// is not an EmitOperator counts as no emitter (no particles); a negative particle count gives
// no bodies, one above kMaxParticles gives kMaxParticles.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/math.h"
#include "scene/scene_operator.h"
#include "scene/scene_structure.h"
#include "scene/simulation_types.h"

namespace halvik {

// The result of one flattening: every MeshToScene leaf with one input, in traversal order,
// with the product of the SceneTransform matrices on the path to it.
struct FlattenedScene {
  std::vector<MeshToScene*> meshes;
  std::vector<Matrix4> matrices;
  int32_t count = 0;
  std::vector<Matrix4> stack;  // entry 0 is the identity
  int32_t top = 1;
};

class Instancer : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 98;
  static constexpr const char* kClassName = "Instancer";
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One},
                                          {"emitter", OperatorFamily::Emitter, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;

  Instancer() { bindClass(*this); }

  IntOperator shapeKind;       // 0 point, 1 box of the mesh bounds
  IntOperator rotationMode;    // 0 kept, 1 rigid, 2 along velocity
  IntOperator stretchBySpeed;  // 1: X axis scaled by the speed
  IntOperator faceViewer;      // non-zero: the view rotation is cancelled

  static constexpr NamedValue kShapeKindNames[] = {{0, "point"}, {1, "box"}};
  static constexpr NamedValue kRotationModeNames[] = {
      {0, "kept"}, {1, "rigid"}, {2, "alongVelocity"}};

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Instancer> kPayload[] = {
      {&Instancer::shapeKind, "shapeKind", 0, kShapeKindNames},
      {&Instancer::rotationMode, "rotationMode", 0, kRotationModeNames},
      {&Instancer::stretchBySpeed, "stretchBySpeed", 0},
      {&Instancer::faceViewer, "faceViewer", 0},
  };

  void compute() override;
  void render(RenderContext& context) override;
  // Its only scene child is the scene input (none while it has no input at all).
  int32_t childCount() const override { return inputs.empty() ? 0 : 1; }

  // Single-mesh mode: makes the body count equal to the emitter's particle count, recreating
  // the bodies (inactive, identity matrix) when it differs. Does nothing in multi-mesh mode.
  void syncInstanceCount(Operator* emitter);

  // Back to the state after loading: the simulation marks at their start, the bodies rebuilt
  // at the next compute (for a seek backwards).
  void resetSimulation();

  // ---- Read and written by the simulation ----
  int32_t instanceCount() const { return int32_t(bodies_.size()); }
  std::span<RigidBody> bodies() { return bodies_; }
  bool singleMode() const { return singleMode_; }
  const FlattenedScene* flattened() const { return flattened_.get(); }
  // [0] time of the last emission, [1] time of the last simulation; kNoMark before the first.
  static constexpr float kNoMark = -9999999.0f;
  std::array<float, 2> simulationMarks{kNoMark, kNoMark};
  // For an emitter that starts each particle itself: the fraction of a particle due but not
  // yet born, and the number the next one born gets. Both start at 0 whenever the simulation
  // starts afresh.
  struct ParticleLedger {
    double credit = 0.0;
    uint32_t nextSerial = 0;
  };
  ParticleLedger particleLedger;

 private:
  void flatten(SceneOperator* scene, Operator* emitter);
  // Shape, rotation mode and stretch from the parameters, for every body.
  void handOverParameters();
  void recreateBodies(int32_t count);

  std::vector<RigidBody> bodies_;
  int32_t sceneStamp_ = -1;
  bool singleMode_ = false;
  MeshToScene* singleMesh_ = nullptr;
  std::unique_ptr<FlattenedScene> flattened_;
};

}  // namespace halvik
