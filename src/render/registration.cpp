/*
 * Adds each render operator class to the registry the caller passes in, one templated call per
 * class, and keeps no state of its own.
 */
#include "render/registration.h"

#include "render/blur_effects.h"
#include "render/color_effects.h"
#include "render/composition.h"
#include "render/fitted_layer.h"
#include "render/shader_effects.h"

namespace halvik {

// A new class needs its header included above and its own add line here.
void registerRenderOperators(OperatorRegistry& registry) {
  registry.add<BitmapToRender>();
  registry.add<ChannelMixer>();
  registry.add<fxContrast>();
  registry.add<DepthOfField>();
  registry.add<fxDetectEdgesSobel>();
  registry.add<fxPS2Blur>();
  registry.add<fxDisplace2D>();
  registry.add<fxDistortRGB>();
  registry.add<Layer2D>();
  registry.add<RenderTarget>();
  registry.add<fxResize>();
  registry.add<SceneToRender>();
  registry.add<fxShader>();
  registry.add<FittedLayer2D>();
  registry.add<fxGaussianBlur>();
}

}  // namespace halvik
