// SceneApplyPhysics, the simulation pass and particle emission. Values are formed in double
// and rounded to float when stored.
#include "sim/scene_physics.h"

#include <algorithm>
#include <cmath>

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
  const bool restarts = (last <= 0.0f && t > 0.0f) || (last >= 0.0f && t < 0.0f);
  if (restarts) {
    for (RigidBody& body : instancer.bodies()) body.resetBody(0.0f);
    if (!instancer.singleMode()) {
      for (RigidBody& body : instancer.bodies()) body.active = true;
    }
    instancer.particleLedger = {};
  }
  instancer.simulationMarks[1] = t;

  if (instancer.singleMode()) {
    if (instancer.inputs.count() != 2) return;
    Operator* emitter = instancer.inputs[1];
    instancer.syncInstanceCount(emitter);
    auto* source = dynamic_cast<EmitOperator*>(emitter);
    if (source == nullptr) return;
    if (source->emission.startsEachParticle) {
      // After a restart the particles are born from time 0 on.
      emitEachParticle(instancer, *source, restarts || last < 0.0f ? 0.0f : last, t);
    } else {
      emitParticles(instancer, source->emission, t);
    }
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

namespace {

// Whether a particle lives at t: born at or before it, and not older than its lifetime.
bool livesAt(const RigidBody& body, float t) {
  const double age = double(t) - body.birthTime;
  return body.lifetime > 0.0f && age >= 0.0 && age <= body.lifetime;
}

}  // namespace

void emitEachParticle(Instancer& instancer, EmitOperator& source, float from, float t) {
  const EmissionState& emission = source.emission;
  // Retire the particles past their lifetime, and any born after t (a time that went back).
  for (RigidBody& body : instancer.bodies()) {
    if (body.active && !livesAt(body, t)) body.active = false;
  }
  if (!(t > from)) return;

  // Particle k is born where the running count credit + rate * (time - from) reaches k.
  Instancer::ParticleLedger& ledger = instancer.particleLedger;
  const double rate = emission.emissionRate;
  if (!(rate > 0.0) || !std::isfinite(rate)) return;
  const double before = ledger.credit;
  const double after = before + rate * (double(t) - from);
  // More than every body is never born in one pass; the rest of the count is dropped, so a
  // huge rate does not pile up a debt.
  const double whole = std::floor(after);
  const double dueLimit = double(instancer.instanceCount());
  const int64_t due = int64_t(std::min(whole, dueLimit));
  ledger.credit = whole > dueLimit ? 0.0 : after - whole;

  std::span<RigidBody> bodies = instancer.bodies();
  size_t free = 0;
  for (int64_t k = 1; k <= due; ++k) {
    while (free < bodies.size() && bodies[free].active) ++free;
    if (free == bodies.size()) break;  // every body lives: the particle is not born
    const float birth = std::min(t, float(double(from) + (double(k) - before) / rate));
    source.startParticle(bodies[free], ledger.nextSerial++, birth, t);
    // One whose life ended before t (or that has none) was never seen: its body stays free.
    if (!livesAt(bodies[free], t)) bodies[free].active = false;
  }
}

}  // namespace halvik
