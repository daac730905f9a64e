#pragma once

#include "graph/operator_registry.h"

namespace halvik {

// PointEmitter, Swirl, SceneApplyPhysics, and the particle classes beyond them.
void registerSimulationOperators(OperatorRegistry& registry);

}  // namespace halvik
