// RenderOperator: everything that draws pixels into a frame. The main loop calls render()
// on the operator of every active clip; post effects and compositing operators pull their
// inputs' results as GL textures (outputTexture, outputDepthTexture) and sizes.
#pragma once

#include <cstdint>

#include "graph/operator.h"
#include "graph/value_types.h"

namespace halvik {

struct OffscreenTarget;

class RenderOperator : public Operator {
 public:
  bool isRenderable() const override { return true; }

  // Default: draws outputTexture over the whole viewport with alpha blending, into whatever
  // framebuffer is bound; computes nothing.
  virtual void render();
  virtual void finishDrawing() {}
  // GL name of the colour texture holding the result, 0 while there is none.
  virtual uint32_t outputTexture() const;
  virtual uint32_t outputDepthTexture() const;
  virtual OffscreenTarget* outputTarget() const { return target; }
  // With at least one input: the first input's outputSize; otherwise size.
  virtual Int2 outputSize() const;

  OffscreenTarget* target = nullptr;  // leased from the target pool, not owned
  Int2 size{0, 0};
};

}  // namespace halvik
