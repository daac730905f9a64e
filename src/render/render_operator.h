// RenderOperator: everything that draws pixels into a frame. The main loop calls render()
// on the operator of every active clip; post effects and compositing operators pull their
// inputs' results as GL textures (outputTexture, outputDepthTexture) and sizes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/value_types.h"
#include "graph/operator.h"
#include "graph/operator_class.h"
#include "graph/project_world.h"
#include "graph/texture_source.h"

namespace halvik {

struct OffscreenTarget;
struct RenderWorld;

// What drawing a frame passes to every render operator it renders: the size of the window's
// frame, the viewport of whatever draws into the window.
struct FrameContext {
  static constexpr int32_t kDefaultWidth = 640;
  static constexpr int32_t kDefaultHeight = 480;

  int32_t width = kDefaultWidth;
  int32_t height = kDefaultHeight;
};

class RenderOperator : public Operator, public TextureSource {
 public:
  static constexpr OperatorFamily kFamily = OperatorFamily::Render;

  RenderOperator() = default;
  // Gives a held target back to the pool so that it can serve others; no GL object is
  // deleted.
  ~RenderOperator() override;

  bool isRenderable() const override { return true; }

  // Default: draws outputTexture over the whole viewport with alpha blending, into whatever
  // framebuffer is bound; computes nothing.
  virtual void render(const FrameContext& frame);
  virtual void finishDrawing() {}
  // GL name of the colour texture holding the result, 0 while there is none.
  uint32_t outputTexture() const override;
  virtual uint32_t outputDepthTexture() const;
  virtual OffscreenTarget* outputTarget() const { return target; }
  // With at least one input: the first input's outputSize (0 x 0 when that input is not a
  // render operator); otherwise size.
  virtual Int2 outputSize() const;

  // The render part of the project's world: its target pool, its current render target.
  // An operator made outside a project keeps a world of its own.
  RenderWorld& renderWorld();

  OffscreenTarget* target = nullptr;  // leased from the world's target pool, not owned
  Int2 size{0, 0};

 private:
  std::unique_ptr<ProjectWorld> ownWorld_;  // only outside a project
};

// The input at index i as a render operator; null when missing or of another class (an
// untrusted stream may wire anything).
RenderOperator* renderInput(const Operator& op, int32_t i);

// One GL_QUADS from (-1, -1) to (1, 1) with texture coordinates 0..1; no colour is set.
void drawFullScreenQuad();

// Identity texture and modelview matrices, each pushed first (the texture matrix of the active
// unit); and their pops, modelview first.
void pushIdentityMatrices();
void popIdentityMatrices();

}  // namespace halvik
