// FittedLayer2D: the box from the two shapes, then the image drawn into it as Layer2D draws.
#include "render/fitted_layer.h"

#include "graph/project_world.h"
#include "platform/gl.h"
#include "render/composition.h"
#include "render/effect_pass.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"

namespace halvik {

FittedLayer2D::Box FittedLayer2D::box(Int2 imageSize, Int2 framePixels, double frameAspect) {
  Box b;
  if (imageSize.x <= 0 || imageSize.y <= 0 || framePixels.x <= 0 || framePixels.y <= 0 ||
      !(frameAspect > 0.0)) {
    return b;
  }
  const double imageAspect = double(imageSize.x) / imageSize.y;
  double halfW = 1.0, halfH = 1.0;
  const int32_t mode = fit.value();
  if (mode == 2) {
    // Pixels of the frame, seen pixelAspect times as wide as tall; a size left 0 follows
    // the image's shape, both left 0 the image's own height.
    const double pixelAspect = frameAspect * framePixels.y / framePixels.x;
    const Float2 s = size.value();
    double w = s.x, h = s.y;
    if (w <= 0 && h <= 0) h = imageSize.y;
    if (w <= 0) w = h * imageAspect / pixelAspect;
    if (h <= 0) h = w * pixelAspect / imageAspect;
    halfW = w / framePixels.x;
    halfH = h / framePixels.y;
  } else {
    const double half = extent.value();
    // The image wider than the frame: fit holds the width, fill the height.
    const bool wider = imageAspect > frameAspect;
    if ((mode == 0) == wider) {
      halfW = half;
      halfH = half * frameAspect / imageAspect;
    } else {
      halfH = half;
      halfW = half * imageAspect / frameAspect;
    }
  }
  const Float2 a = align.value();
  b.halfWidth = float(halfW);
  b.halfHeight = float(halfH);
  b.centreX = float(double(a.x) * (1.0 - halfW));
  b.centreY = float(double(a.y) * (1.0 - halfH));
  return b;
}

void FittedLayer2D::compute() {
  if (inputs.count() == 0) return;
  inputs[0]->compute();
  markClean();
}

void FittedLayer2D::render(const FrameContext& frame) {
  compute();
  if (inputs.count() != 1) return;
  RenderOperator* source = renderInput(*this, 0);
  if (source == nullptr) return;

  if (RenderTarget* current = renderWorld().currentTarget) {
    current->bindForDrawing(frame);
  } else {
    gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  }

  const double seenAspect = world() != nullptr ? double(world()->displayAspect)
                                               : double(frame.width) / double(frame.height);
  const Box b = box(source->outputSize(), Int2{frame.width, frame.height}, seenAspect);
  const float aspect = float(seenAspect);
  const float degrees = rotation.value();
  const float layerAlpha = alpha.value();

  glPushAttrib(gl::kAllAttributeBits);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  pushEffectMatrices();

  // Placed at its centre; turned in the frame as it is seen (x widened by the aspect while
  // it turns, so a square stays square); then sized.
  glTranslatef(b.centreX, b.centreY, 0.0f);
  glScalef(1.0f / aspect, 1.0f, 1.0f);
  glRotatef(degrees, 0.0f, 0.0f, 1.0f);
  glScalef(aspect, 1.0f, 1.0f);
  glScalef(b.halfWidth, b.halfHeight, 1.0f);

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, source->outputTexture());
  glEnable(GL_BLEND);
  glBlendFunc(GLenum(sourceBlend.value()), GLenum(destinationBlend.value()));
  glColor4f(1.0f, 1.0f, 1.0f, layerAlpha);
  drawFullScreenQuad();

  popEffectMatrices();
  glPopAttrib();
}

}  // namespace halvik
