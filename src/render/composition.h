// Frame composition: where and how things land in a frame. SceneToRender draws a scene
// tree into whatever is bound, RenderTarget chooses the destination of the clips after it
// (its own offscreen target or the window), BitmapToRender turns a procedural bitmap into a
// texture, and Layer2D blends the texture of any render operator over the destination.
#pragma once

#include "graph/gl_enum_names.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "platform/gl_objects.h"
#include "render/render_operator.h"

namespace halvik {

// Input: a scene operator; rendered twice, the light pass then the draw pass.
class SceneToRender : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 90;
  static constexpr const char* kClassName = "SceneToRender";
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;

  SceneToRender() { bindClass(*this); }
  void compute() override;
  void render(const FrameContext& frame) override;
};

class RenderTarget : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 88;
  static constexpr const char* kClassName = "RenderTarget";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  RenderTarget();
  // Forgets itself as the current render target.
  ~RenderTarget() override;

  // 1: draw into the own offscreen target (with depth); 0: draw into the window.
  IntOperator mode;
  IntOperator targetWidth;
  IntOperator targetHeight;
  // 0 = single-sampled.
  IntOperator sampleCount;
  // Non-zero: a multisampled target's textures filter linearly.
  IntOperator linearTextures;

  static constexpr NamedValue kModeNames[] = {{0, "window"}, {1, "offscreen"}};

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<RenderTarget> kPayload[] = {
      {&RenderTarget::mode, "mode", 0, kModeNames},
      Field<RenderTarget>{&RenderTarget::targetWidth, "targetWidth", 512}
          .within(1, kUnbounded, "a target without pixels shows nothing")
          .onlyWhen("mode", {1}),
      Field<RenderTarget>{&RenderTarget::targetHeight, "targetHeight", 512}
          .within(1, kUnbounded, "a target without pixels shows nothing")
          .onlyWhen("mode", {1}),
      Field<RenderTarget>{&RenderTarget::sampleCount, "sampleCount", 0}
          .within(0, kUnbounded, "a negative count is single-sampled")
          .onlyWhen("mode", {1}),
      Field<RenderTarget>{&RenderTarget::linearTextures, "linearTextures", 1}.onlyWhen("mode", {1}),
  };

  // Syncs size with the parameters and the held target's sampling.
  void compute() override;
  // Leases the target if needed, finishes the previous current target, becomes its world's
  // current render target and binds itself.
  void render(const FrameContext& frame) override;
  // Resolves the offscreen target.
  void finishDrawing() override;
  // Binds the own target, or the window with the frame's viewport.
  void bindForDrawing(const FrameContext& frame);
};

// Input: a bitmap operator.
class BitmapToRender : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 70;
  static constexpr const char* kClassName = "BitmapToRender";
  static constexpr InputSlot kInputs[] = {{"bitmap", OperatorFamily::Bitmap, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Prefix;

  BitmapToRender() { bindClass(*this); }

  IntOperator textureFilter;
  IntOperator buildMipmaps;
  IntOperator mipmapFilter;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<BitmapToRender> kPayload[] = {
      {&BitmapToRender::textureFilter, "textureFilter", 9729, kTextureFilterNames},  // GL_LINEAR
      {&BitmapToRender::buildMipmaps, "buildMipmaps", 0},
      Field<BitmapToRender>{&BitmapToRender::mipmapFilter, "mipmapFilter", 9986, kMipmapFilterNames}
          .onlyWhenSet("buildMipmaps"),  // GL_NEAREST_MIPMAP_LINEAR
  };

  // Uploads the bitmap, flipped so that its first row lands at t = 1, when dirty.
  void compute() override;
  uint32_t outputTexture() const override { return texture.name(); }
  // The bitmap's size at the last upload.
  Int2 outputSize() const override { return size; }

  gl::Texture texture;  // created on the first upload, goes with the operator
};

// Input: any render operator, whose texture is the layer's image.
class Layer2D : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 87;
  static constexpr const char* kClassName = "Layer2D";
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;

  Layer2D() { bindClass(*this); }

  Vector2FloatOperator layerPosition;
  Vector2FloatOperator pivot;
  Vector2FloatOperator scale;
  FloatOperator rotation;  // degrees about z
  FloatOperator alpha;
  IntOperator sourceBlend;
  IntOperator destinationBlend;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Layer2D> kPayload[] = {
      {&Layer2D::layerPosition, "layerPosition", {0, 0}},
      {&Layer2D::pivot, "pivot", {0, 0}},
      {&Layer2D::scale, "scale", {1, 1}},
      {&Layer2D::rotation, "rotation", 0.0f},
      Field<Layer2D>{&Layer2D::alpha, "alpha", 1.0f}.within(0, 1,
                                                            "GL clamps the opacity to 0 to 1"),
      {&Layer2D::sourceBlend, "sourceBlend", 770, kBlendFactorNames},  // GL_SRC_ALPHA
      {&Layer2D::destinationBlend, "destinationBlend", 771,
       kBlendFactorNames},  // GL_ONE_MINUS_SRC_ALPHA
  };

  void compute() override;
  void render(const FrameContext& frame) override;
};

}  // namespace halvik
