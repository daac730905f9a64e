/*
 * Adds the simulation's emitter, force and scene operator types to the registry it is given, one
 * add call per type, and keeps no state itself.
 */
#include "sim/registration.h"

#include "sim/emitters.h"
#include "sim/force_fields.h"
#include "sim/scene_physics.h"

namespace halvik {

void registerSimulationOperators(OperatorRegistry& registry) {
  registry.add<PointEmitter>();
  registry.add<Swirl>();
  registry.add<SceneApplyPhysics>();
  registry.add<ParticleEmitter>();
  registry.add<Gravity>();
  registry.add<Drag>();
  registry.add<Turbulence>();
  registry.add<Attractor>();
  registry.add<Floor>();
  registry.add<ForceSum>();
}

}  // namespace halvik
