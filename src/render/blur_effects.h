// Blur-based post effects: fxPS2Blur (separable glow blur in two passes through a leased
// intermediate target), DepthOfField (sharp and blurred images mixed by each pixel's
// distance from a focus plane, read from the sharp image's depth texture) and fxResize (a
// textured copy into a target of a chosen size); fxGaussianBlur (a separable Gaussian blur
// sampled every texel, for glows without the stripes of spaced taps).
#pragma once

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "render/effect_pass.h"

namespace halvik {

class fxPS2Blur : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 81;
  static constexpr const char* kClassName = "fxPS2Blur";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};

  fxPS2Blur() { bindClass(*this); }

  // Applied in each pass, so the result is scaled by its square.
  FloatOperator glowFactor;
  // Tap spacing is 1 / stepDivisor in texture coordinates.
  IntOperator stepDivisor;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxPS2Blur> kPayload[] = {
      {&fxPS2Blur::glowFactor, "glowFactor", 1.0f},
      Field<fxPS2Blur>{&fxPS2Blur::stepDivisor, "stepDivisor", 200}.within(
          1, kUnbounded, "the samples lie infinitely far apart or on the wrong side"),
  };

  // Horizontal pass into an intermediate target leased for this compute only, then the
  // vertical pass into the operator's own target.
  void compute() override;

 private:
  void drawPass(const ShaderProgram& program, const char* stepName, uint32_t sourceTexture,
                bool releaseIntermediate);

  ShaderProgram horizontal;
  ShaderProgram vertical;
  OffscreenTarget* intermediate = nullptr;
};

// Inputs: the sharp image with depth (a RenderTarget drawn offscreen), then the blurred one.
class DepthOfField : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 76;
  static constexpr const char* kClassName = "DepthOfField";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"sharp", OperatorFamily::Render, InputSlot::One},
                                          {"blurred", OperatorFamily::Render, InputSlot::One}};

  DepthOfField() { bindClass(*this); }

  FloatOperator focusDistance;
  // Distance from the focus at which the image is fully blurred.
  FloatOperator focusRange;
  // Near and far clip distances of the projection the sharp image was drawn with.
  Vector2FloatOperator nearFar;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<DepthOfField> kPayload[] = {
      {&DepthOfField::focusDistance, "focusDistance", 10.0f},
      Field<DepthOfField>{&DepthOfField::focusRange, "focusRange", 4.0f}.above(
          0, "every pixel away from the focus is fully blurred at once, or none is"),
      {&DepthOfField::nearFar, "nearFar", {0.001f, 1000.0f}},
  };

  void applyEffect() override;

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

class fxResize : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 89;
  static constexpr const char* kClassName = "fxResize";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};

  fxResize() { bindClass(*this); }

  // Mutable: read by the const size query, which pulls them like any value.
  mutable IntOperator resizeWidth;
  mutable IntOperator resizeHeight;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxResize> kPayload[] = {
      Field<fxResize>{&fxResize::resizeWidth, "resizeWidth", 512}.within(
          1, kUnbounded, "a target without pixels shows nothing"),
      Field<fxResize>{&fxResize::resizeHeight, "resizeHeight", 512}.within(
          1, kUnbounded, "a target without pixels shows nothing"),
  };

  // No shader: the input is resampled by its texture's own filter.
  void applyEffect() override;
  Int2 outputSize() const override;

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override { return {}; }
  void setUniforms() override {}
};

// A Gaussian blur of a radius in pixels, across then down (two passes, as fxPS2Blur, through
// a leased intermediate). Its taps are one texel apart out to the radius (three standard
// deviations), so a wide glow shows no stripes; glow scales the result once.
class fxGaussianBlur : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 1200;
  static constexpr const char* kClassName = "fxGaussianBlur";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};
  // Taps to each side are capped here (a larger radius is taken as this).
  static constexpr int32_t kMaxRadius = 128;

  fxGaussianBlur() { bindClass(*this); }

  FloatOperator radius;
  FloatOperator glow;

  static constexpr Field<fxGaussianBlur> kPayload[] = {
      Field<fxGaussianBlur>{&fxGaussianBlur::radius, "radius", 8.0f}.within(
          0, kMaxRadius, "0 or less copies the image; above 128 is taken as 128"),
      Field<fxGaussianBlur>{&fxGaussianBlur::glow, "glow", 1.0f}.within(
          0, kUnbounded, "a negative glow draws black"),
  };

  void compute() override;

 private:
  void drawPass(const ShaderProgram& program, uint32_t sourceTexture, float stepX, float stepY,
                bool releaseIntermediate);

  ShaderProgram pass;
  OffscreenTarget* intermediate = nullptr;
};

}  // namespace halvik
