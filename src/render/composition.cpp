// The frame composition operators.
#include "render/composition.h"

#include <algorithm>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "platform/gl.h"
#include "render/effect_pass.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"
#include "scene/scene_operator.h"

namespace halvik {

// ---- SceneToRender ----

void SceneToRender::compute() {
  markClean();
  if (inputs.count() == 1) pull(inputs[0]);
}

// Binds nothing and sets no state: clearing, projection and camera come from the scene's
// own operators, the destination from the clips before it.
void SceneToRender::render(const FrameContext&) {
  if (isDirty()) compute();
  if (inputs.count() != 1) return;
  auto* scene = dynamic_cast<SceneOperator*>(inputs[0]);
  if (scene == nullptr) return;
  RenderContext context;
  context.pass = RenderContext::lightPass;
  context.uvSet = 0;
  scene->render(context);
  // The draw pass keeps the uvSet the light pass left.
  context.pass = RenderContext::drawPass;
  scene->render(context);
}

// ---- RenderTarget ----

RenderTarget::RenderTarget() {
  bindClass(*this);
  size = {512, 512};
}

RenderTarget::~RenderTarget() {
  if (world() == nullptr) return;
  RenderWorld& drawing = renderWorld();
  if (drawing.currentTarget == this) drawing.currentTarget = nullptr;
}

void RenderTarget::compute() {
  const int32_t w = targetWidth.value();
  const int32_t h = targetHeight.value();
  if (w != size.x) size.x = w;
  if (h != size.y) size.y = h;
  if (target != nullptr)
    setTargetSampling(*target, sampleCount.value(), linearTextures.value() != 0);
  markClean();
}

void RenderTarget::render(const FrameContext& frame) {
  RenderWorld& drawing = renderWorld();
  if (mode.value() == 1) {
    if (target != nullptr && (target->width != size.x || target->height != size.y)) {
      releaseTarget(target);
    }
    if (target == nullptr) {
      target = drawing.targets.acquire({targetWidth.value(), targetHeight.value()}, true);
      setTargetSampling(*target, sampleCount.value(), linearTextures.value() != 0);
    }
  }
  if (RenderTarget* previous = drawing.currentTarget) previous->finishDrawing();
  drawing.currentTarget = this;
  bindForDrawing(frame);
}

// Modes other than 1 draw into the window; so does mode 1 before a target was leased (the
// mode changed since the last render).
void RenderTarget::bindForDrawing(const FrameContext& frame) {
  if (mode.value() == 1 && target != nullptr) {
    bindTarget(*target);
    return;
  }
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, frame.width, frame.height);
}

void RenderTarget::finishDrawing() {
  if (mode.value() == 1 && target != nullptr) resolveTarget(*target);
}

// ---- BitmapToRender ----

namespace {
bool isMagnificationFilter(int32_t filter) {
  return filter == GL_NEAREST || filter == GL_LINEAR;
}
}  // namespace

void BitmapToRender::compute() {
  auto* bitmap = inputs.count() > 0 ? dynamic_cast<BitmapOperator*>(inputs[0]) : nullptr;
  if (bitmap == nullptr) {
    // No bitmap (or a wrongly wired input): the texture is dropped; stays dirty.
    texture.reset();
    size = {0, 0};
    return;
  }
  pull(bitmap);
  if (isDirty()) {
    if (!texture) texture = gl::Texture::generate();
    const PixelBuffer& source = bitmap->pixels();
    int32_t w = std::max(source.width, 0);
    int32_t h = std::max(source.height, 0);
    if (source.pixels.size() < size_t(w) * size_t(h)) w = h = 0;
    size = {w, h};

    // GL's first row is the bottom one: flip so that the bitmap's first row lands at t = 1.
    std::vector<Color> flipped(size_t(w) * size_t(h), Color{0, 0, 0, 255});
    for (int32_t y = 0; y < h; ++y) {
      std::copy_n(source.row(y), w, flipped.data() + size_t(h - 1 - y) * size_t(w));
    }

    glBindTexture(GL_TEXTURE_2D, texture.name());
    // A mipmap filter is no magnification filter: GL would reject it and keep the old one,
    // so it is not passed at all.
    if (buildMipmaps.value() == 0) {
      const int32_t filter = textureFilter.value();
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      if (isMagnificationFilter(filter))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    } else {
      const int32_t filter = mipmapFilter.value();
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      if (isMagnificationFilter(filter))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      if (w > 0 && h > 0) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, w, h, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
      }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  }
  markClean();
}

// ---- Layer2D ----

void Layer2D::compute() {
  if (inputs.count() == 0) return;
  inputs[0]->compute();
  markClean();
}

void Layer2D::render(const FrameContext& frame) {
  compute();
  if (inputs.count() != 1) return;
  RenderOperator* source = renderInput(*this, 0);
  if (source == nullptr) return;

  if (RenderTarget* current = renderWorld().currentTarget) {
    current->bindForDrawing(frame);
  } else {
    gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  }

  const Float2 position = layerPosition.value();
  const Float2 p = pivot.value();
  const Float2 s = scale.value();
  const float degrees = rotation.value();
  const float layerAlpha = alpha.value();
  const int32_t sourceFactor = sourceBlend.value();
  const int32_t destinationFactor = destinationBlend.value();

  glPushAttrib(gl::kAllAttributeBits);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  pushEffectMatrices();

  // A vertex moves by layerPosition, is scaled, moved by pivot, rotated and moved back by
  // minus pivot: the turn is about -pivot.
  glTranslatef(-p.x, -p.y, 0.0f);
  glRotatef(degrees, 0.0f, 0.0f, 1.0f);
  glTranslatef(p.x, p.y, 0.0f);
  glScalef(s.x, s.y, 1.0f);
  glTranslatef(position.x, position.y, 0.0f);

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, source->outputTexture());
  glEnable(GL_BLEND);
  glBlendFunc(GLenum(sourceFactor), GLenum(destinationFactor));
  glColor4f(1.0f, 1.0f, 1.0f, layerAlpha);
  drawFullScreenQuad();

  popEffectMatrices();
  glPopAttrib();
}

}  // namespace halvik
