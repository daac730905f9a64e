// Blur-based post effects: fxPS2Blur (separable glow blur in two passes through a leased
// intermediate target), DepthOfField (sharp and blurred images mixed by each pixel's
// distance from a focus plane, read from the sharp image's depth texture) and fxResize (a
// textured copy into a target of a chosen size).
#pragma once

#include "graph/value_operators.h"
#include "render/effect_pass.h"

namespace halvik {

class fxPS2Blur : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 81;
  static constexpr const char* kClassName = "fxPS2Blur";
  int32_t typeId() const override { return kTypeId; }

  // Applied in each pass, so the result is scaled by its square.
  FloatOperator glowFactor{this, "glowFactor", 1.0f};
  // Tap spacing is 1 / stepDivisor in texture coordinates.
  IntOperator stepDivisor{this, "stepDivisor", 200};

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
  int32_t typeId() const override { return kTypeId; }

  FloatOperator focusDistance{this, "focusDistance", 10.0f};
  // Distance from the focus at which the image is fully blurred.
  FloatOperator focusRange{this, "focusRange", 4.0f};
  // Near and far clip distances of the projection the sharp image was drawn with.
  Vector2FloatOperator nearFar{this, "nearFar", {0.001f, 1000.0f}};

  void applyEffect() override;

 protected:
  int32_t inputCount() const override { return 2; }
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

class fxResize : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 89;
  static constexpr const char* kClassName = "fxResize";
  int32_t typeId() const override { return kTypeId; }

  // Mutable: read by the const size query, which pulls them like any value.
  mutable IntOperator resizeWidth{this, "resizeWidth", 512};
  mutable IntOperator resizeHeight{this, "resizeHeight", 512};

  // No shader: the input is resampled by its texture's own filter.
  void applyEffect() override;
  Int2 outputSize() const override;

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override { return {}; }
  void setUniforms() override {}
};

}  // namespace halvik
