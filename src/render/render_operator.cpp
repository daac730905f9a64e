#include "render/render_operator.h"

#include "render/offscreen_target.h"

namespace halvik {

// Placeholder bodies; the render subsystem gives them their full behaviour.
void RenderOperator::render() {}

uint32_t RenderOperator::outputTexture() const { return target ? target->colorTexture : 0; }

uint32_t RenderOperator::outputDepthTexture() const { return target ? target->depthTexture : 0; }

Int2 RenderOperator::outputSize() const {
  if (inputs.count() > 0) {
    // Inputs of render operators are render operators.
    return static_cast<const RenderOperator*>(inputs[0])->outputSize();
  }
  return size;
}

}  // namespace halvik
