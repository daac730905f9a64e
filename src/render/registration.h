#pragma once

#include "graph/operator_registry.h"

namespace halvik {

// BitmapToRender, the post effects, Layer2D, RenderTarget, SceneToRender.
void registerRenderOperators(OperatorRegistry& registry);

}  // namespace halvik
