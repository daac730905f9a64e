// Colour and distortion post effects: ChannelMixer (colour matrix), fxContrast (scale and
// offset per channel), fxDetectEdgesSobel (edge magnitude), fxDisplace2D (polar
// displacement by a map) and fxDistortRGB (per-channel horizontal shift by a map column).
#pragma once

#include "graph/value_operators.h"
#include "render/effect_pass.h"

namespace halvik {

class ChannelMixer : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 71;
  static constexpr const char* kClassName = "ChannelMixer";
  int32_t typeId() const override { return kTypeId; }

  Vector4FloatOperator mulR{this, "mulR", {1, 0, 0, 0}};
  Vector4FloatOperator mulG{this, "mulG", {0, 1, 0, 0}};
  Vector4FloatOperator mulB{this, "mulB", {0, 0, 1, 0}};
  Vector4FloatOperator mulA{this, "mulA", {0, 0, 0, 1}};
  Vector4FloatOperator add{this, "add", {0, 0, 0, 0}};

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

class fxContrast : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 75;
  static constexpr const char* kClassName = "fxContrast";
  int32_t typeId() const override { return kTypeId; }

  Vector4FloatOperator factor{this, "factor", {1, 1, 1, 1}};
  Vector4FloatOperator offset{this, "offset", {0, 0, 0, 0}};

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

class fxDetectEdgesSobel : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 77;
  static constexpr const char* kClassName = "fxDetectEdgesSobel";
  int32_t typeId() const override { return kTypeId; }

  FloatOperator intensity{this, "intensity", 1.0f};
  // Neighbour distance in hundredths of the texture size.
  FloatOperator radius{this, "radius", 1.0f};

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

// Inputs: the image, then the displacement map.
class fxDisplace2D : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 82;
  static constexpr const char* kClassName = "fxDisplace2D";
  int32_t typeId() const override { return kTypeId; }

  // x: length per unit of the map's red, y: constant length; hundredths of the texture.
  Vector2FloatOperator distance{this, "distance", {1, 0}};
  // x: radians per unit of the map's green, y: constant radians.
  Vector2FloatOperator angle{this, "angle", {1, 0}};
  // Uploaded but not read by the shader.
  Vector2FloatOperator auxiliary{this, "auxiliary", {0, 0}};
  IntOperator clampInputs{this, "clampInputs", 1};

 protected:
  int32_t inputCount() const override { return 2; }
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void bindInputTextures(RenderOperator* const* sources) override;
  void setUniforms() override;
};

// Inputs: the image, then the distortion map.
class fxDistortRGB : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 83;
  static constexpr const char* kClassName = "fxDistortRGB";
  int32_t typeId() const override { return kTypeId; }

  // Per channel r, g, b, a: the map column (texture s) that drives it.
  Vector4FloatOperator samplePositions{this, "samplePositions", {0, 0, 0, 0}};
  // Per channel: shift in texture widths per unit of map value around 0.5.
  Vector4FloatOperator channelScales{this, "channelScales", {1, 1, 1, 0}};

 protected:
  int32_t inputCount() const override { return 2; }
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void bindInputTextures(RenderOperator* const* sources) override;
  void setUniforms() override;
};

}  // namespace halvik
