#pragma once

#include "graph/operator_registry.h"

namespace halvik {

// Canvas, Gradient, ImageSize, Merge, PerlinNoise, Radial, Rect, Switch2D, Text, Transform2D.
void registerBitmapOperators(OperatorRegistry& registry);

}  // namespace halvik
