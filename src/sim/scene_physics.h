// SceneApplyPhysics: the scene operator that advances the bodies of an Instancer to its
// simulation time under a force field, starting and retiring particles in single-mesh mode.
// The simulation follows the time wherever it goes (jumps, reversals); a crossing of time zero
// resets every body. It draws nothing of its own: it renders its Instancer.
//
// Quiet rules: without exactly two inputs nothing is simulated or drawn; a first input that is
// not an Instancer, or a second that is not a PhysicsOperator, is not simulated (a first input
// that is a scene operator is still drawn).
#pragma once

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/instancer.h"
#include "scene/scene_operator.h"
#include "scene/simulation_types.h"

namespace halvik {

class SceneApplyPhysics : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 103;
  static constexpr const char* kClassName = "SceneApplyPhysics";
  static constexpr InputSlot kInputs[] = {
      {"instancer", OperatorFamily::Scene, InputSlot::One, "Instancer"},
      {"field", OperatorFamily::Force, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;
  // Its Instancer's bodies move on from frame to frame.
  static constexpr bool kSimulation = true;

  SceneApplyPhysics() { bindClass(*this); }

  // Seconds; normally linked to a LocalTime.
  FloatOperator simulationTime;

  // Set while a play that steps the simulation itself at fixed times draws in between: a
  // compute then steps nothing and leaves the operator dirty, due for the next step.
  bool stepsHeld = false;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SceneApplyPhysics> kPayload[] = {
      {&SceneApplyPhysics::simulationTime, "simulationTime", 0.0f},
  };

  void compute() override;
  void render(RenderContext& context) override;

  // Drawing computes the operator when dirty, then draws its Instancer, which computes
  // itself: a step does both. A reset starts the Instancer's bodies afresh.
  void simulationStep() override;
  void simulationReset() override;
  void simulationHold(bool held) override { stepsHeld = held; }
};

// One simulation pass of instancer to time t.
void simulate(Instancer& instancer, float t, PhysicsOperator& field);

// Retires particles older than their lifetime and starts as many inactive ones as the rate
// allows since the last emission.
void emitParticles(Instancer& instancer, const EmissionState& emission, float t);

// For an emitter that starts each particle itself: retires the particles past their own
// lifetime, then starts those born between the simulation times from and t (from 0 after a
// restart) at a steady rate, each at its own moment, in free bodies (one that finds none
// is not born).
void emitEachParticle(Instancer& instancer, EmitOperator& source, float from, float t);

}  // namespace halvik
