#pragma once

#include "graph/operator_registry.h"

namespace halvik {

// PointEmitter, Swirl, SceneApplyPhysics.
void registerSimulationOperators(OperatorRegistry& registry);

}  // namespace halvik
