// SceneApplyPhysics, the simulation pass and particle emission. Values are formed in double
// and rounded to float when stored.
#include "sim/scene_physics.h"

#include "core/numeric.h"
#include "sim/rigid_body.h"

namespace halvik {

// ---- SceneApplyPhysics ----

void SceneApplyPhysics::compute() {
  if (stepsHeld) return;
  markClean();
  if (inputs.count() != 2) return;
  pull(inputs[0]);
  pull(inputs[1]);
  auto* instancer = dynamic_cast<Instancer*>(inputs[0]);
  auto* field = dynamic_cast<PhysicsOperator*>(inputs[1]);
  if (instancer == nullptr || field == nullptr) return;
  simulate(*instancer, simulationTime.value(), *field);
}

void SceneApplyPhysics::simulationStep() {
  if (inputs.count() != 2) return;
  if (isDirty()) compute();
  auto* instancer = dynamic_cast<Instancer*>(inputs[0]);
  if (instancer != nullptr && instancer->inputs.count() == 2) instancer->compute();
}

void SceneApplyPhysics::simulationReset() {
  if (inputs.count() == 0) return;
  if (auto* instancer = dynamic_cast<Instancer*>(inputs[0])) instancer->resetSimulation();
}

void SceneApplyPhysics::render(RenderContext& context) {
  if (inputs.count() != 2) return;
  if (isDirty()) compute();
  if (SceneOperator* scene = child(0)) scene->render(context);
}

// ---- Simulation ----

void simulate(Instancer& instancer, float t, PhysicsOperator& field) {
  instancer.compute();
  const float last = instancer.simulationMarks[1];
  if ((last <= 0.0f && t > 0.0f) || (last >= 0.0f && t < 0.0f)) {
    for (RigidBody& body : instancer.bodies()) body.resetBody(0.0f);
    if (!instancer.singleMode()) {
      for (RigidBody& body : instancer.bodies()) body.active = true;
    }
  }
  instancer.simulationMarks[1] = t;

  if (instancer.singleMode()) {
    if (instancer.inputs.count() != 2) return;
    Operator* emitter = instancer.inputs[1];
    instancer.syncInstanceCount(emitter);
    auto* source = dynamic_cast<EmitOperator*>(emitter);
    if (source == nullptr) return;
    emitParticles(instancer, source->emission, t);
  }

  for (RigidBody& body : instancer.bodies()) stepBody(body, field, t);
}

void emitParticles(Instancer& instancer, const EmissionState& emission, float t) {
  float& lastEmission = instancer.simulationMarks[0];
  const float elapsed = float(double(t) - lastEmission);
  // The first emission measures from the initial mark, about 1e7 s back: the product then
  // exceeds int32 at rates above ~215 per second, and the conversion would give a negative
  // count (nothing started, the mark never advanced). More than every body is never needed,
  // so the count saturates instead.
  const double product = double(elapsed) * emission.emissionRate;
  const int32_t due = product >= double(INT32_MAX) ? INT32_MAX : truncToInt32(product);
  if (due > 0 || lastEmission > t) lastEmission = t;

  int32_t started = 0;
  for (RigidBody& body : instancer.bodies()) {
    if (double(t) - body.birthTime > emission.particleLifetime) body.active = false;
    if (started < due && !body.active) {
      body.node->matrix = emission.emitterMatrix;
      body.initBody(t);
      body.linearVelocity = emission.emitVelocity;
      body.birthTime = t;
      ++started;
    }
  }
}

}  // namespace halvik
