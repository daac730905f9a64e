#pragma once

#include "graph/operator_registry.h"

namespace halvik {

// Cube, MeshTransform, Plane, the scene, camera and render-state operators, Instancer.
void registerSceneOperators(OperatorRegistry& registry);

}  // namespace halvik
