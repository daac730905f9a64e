// The render operator base: the default render (the output texture blended over the
// viewport) and the full-screen quad every effect and layer draws.
#include "render/render_operator.h"

#include "gpu/device.h"
#include "platform/gl.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"

namespace halvik {

// Only lowers the use count, with no GL call. The body runs before the members are destroyed, so
// ownWorld_ is still alive here.
RenderOperator::~RenderOperator() {
  releaseTarget(target);
}

RenderWorld& RenderOperator::renderWorld() {
  // An operator without a world gets a private one on first need; setWorld makes later calls find
  // that same one.
  if (world() == nullptr) {
    ownWorld_ = std::make_unique<ProjectWorld>();
    setWorld(ownWorld_.get());
  }
  return world()->part<RenderWorld>();
}

// The projection is left alone, so the quad fills the viewport only if the caller's projection
// maps -1 to 1 onto it.
void RenderOperator::render(const FrameContext&) {
  glPushAttrib(gl::kAllAttributeBits);
  pushIdentityMatrices();

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, outputTexture());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  drawFullScreenQuad();

  glBindTexture(GL_TEXTURE_2D, 0);
  popIdentityMatrices();
  glPopAttrib();
}

// Leaves modelview mode current, and the matching pop leaves texture mode, so render relies on
// glPopAttrib to restore the mode. The texture stack belongs to the active unit, which must be the
// same at the pop.
void pushIdentityMatrices() {
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void popIdentityMatrices() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
}

uint32_t RenderOperator::outputTexture() const {
  return target ? target->colorTexture.name() : 0;
}

uint32_t RenderOperator::outputDepthTexture() const {
  return target ? target->depthTexture.name() : 0;
}

// With inputs, the size is asked down the chain of first inputs and the size field is ignored; a
// first input that is no render operator gives 0 x 0.
Int2 RenderOperator::outputSize() const {
  if (inputs.count() > 0) {
    const RenderOperator* first = renderInput(*this, 0);
    return first != nullptr ? first->outputSize() : Int2{0, 0};
  }
  return size;
}

RenderOperator* renderInput(const Operator& op, int32_t i) {
  if (i < 0 || i >= op.inputs.count()) return nullptr;
  return dynamic_cast<RenderOperator*>(op.inputs[i]);
}

namespace {

// The quad on the shader path: with the program current (an effect's), else as a plain copy
// of the bound texture through the fixed-function program.
void drawShaderPathQuad(gpu::Device& device) {
  gpu::ImmediateBatch& batch = device.immediate();
  batch.begin(gpu::Primitive::Quads);
  constexpr Float2 kCorners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Float2 c : kCorners) {
    batch.texCoord(c);
    // Stretches 0 to 1 onto -1 to 1: corner (1, 0) lands at (1, -1).
    batch.vertex({2 * c.x - 1, 2 * c.y - 1, 0});
  }
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (program != 0) {
    batch.endWithCurrentProgram();
    return;
  }
  gpu::FixedState copy;
  copy.texturing = true;
  copy.textureEnv = gpu::TextureEnv::Replace;
  batch.end(device.program(), copy);
  // Otherwise the next quad could find the copy's program still current and take it for an
  // effect's.
  gl::glUseProgram(0);
}

}  // namespace

void drawFullScreenQuad() {
  if (gpu::Device* device = gpu::Device::current()) {
    drawShaderPathQuad(*device);
    return;
  }
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
}

}  // namespace halvik
