// Colour and distortion post effects: ChannelMixer (colour matrix), fxContrast (scale and
// offset per channel), fxDetectEdgesSobel (edge magnitude), fxDisplace2D (polar
// displacement by a map) and fxDistortRGB (per-channel horizontal shift by a map column).
#pragma once

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "render/effect_pass.h"

namespace halvik {

class ChannelMixer : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 71;
  static constexpr const char* kClassName = "ChannelMixer";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};

  ChannelMixer() { bindClass(*this); }

  Vector4FloatOperator mulR;
  Vector4FloatOperator mulG;
  Vector4FloatOperator mulB;
  Vector4FloatOperator mulA;
  Vector4FloatOperator add;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<ChannelMixer> kPayload[] = {
      {&ChannelMixer::mulR, "mulR", {1, 0, 0, 0}}, {&ChannelMixer::mulG, "mulG", {0, 1, 0, 0}},
      {&ChannelMixer::mulB, "mulB", {0, 0, 1, 0}}, {&ChannelMixer::mulA, "mulA", {0, 0, 0, 1}},
      {&ChannelMixer::add, "add", {0, 0, 0, 0}},
  };

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

class fxContrast : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 75;
  static constexpr const char* kClassName = "fxContrast";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};

  fxContrast() { bindClass(*this); }

  Vector4FloatOperator factor;
  Vector4FloatOperator offset;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxContrast> kPayload[] = {
      {&fxContrast::factor, "factor", {1, 1, 1, 1}},
      {&fxContrast::offset, "offset", {0, 0, 0, 0}},
  };

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void setUniforms() override;
};

class fxDetectEdgesSobel : public PostEffect {
 public:
  static constexpr int32_t kTypeId = 77;
  static constexpr const char* kClassName = "fxDetectEdgesSobel";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One}};

  fxDetectEdgesSobel() { bindClass(*this); }

  FloatOperator intensity;
  // Neighbour distance in hundredths of the texture size.
  FloatOperator radius;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxDetectEdgesSobel> kPayload[] = {
      {&fxDetectEdgesSobel::intensity, "intensity", 1.0f},
      {&fxDetectEdgesSobel::radius, "radius", 1.0f},
  };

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
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One},
                                          {"map", OperatorFamily::Render, InputSlot::One}};

  fxDisplace2D() { bindClass(*this); }

  // x: length per unit of the map's red, y: constant length; hundredths of the texture.
  Vector2FloatOperator distance;
  // x: radians per unit of the map's green, y: constant radians.
  Vector2FloatOperator angle;
  // Uploaded but not read by the shader.
  Vector2FloatOperator auxiliary;
  IntOperator clampInputs;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxDisplace2D> kPayload[] = {
      {&fxDisplace2D::distance, "distance", {1, 0}},
      {&fxDisplace2D::angle, "angle", {1, 0}},
      Field<fxDisplace2D>{&fxDisplace2D::auxiliary, "auxiliary", Float2{0, 0}}.unused(),
      {&fxDisplace2D::clampInputs, "clampInputs", 1},
  };

 protected:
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
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"image", OperatorFamily::Render, InputSlot::One},
                                          {"map", OperatorFamily::Render, InputSlot::One}};

  fxDistortRGB() { bindClass(*this); }

  // Per channel r, g, b, a: the map column (texture s) that drives it.
  Vector4FloatOperator samplePositions;
  // Per channel: shift in texture widths per unit of map value around 0.5.
  Vector4FloatOperator channelScales;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxDistortRGB> kPayload[] = {
      {&fxDistortRGB::samplePositions, "samplePositions", {0, 0, 0, 0}},
      {&fxDistortRGB::channelScales, "channelScales", {1, 1, 1, 0}},
  };

 protected:
  const char* className() const override { return kClassName; }
  std::span<const char* const> shaderLines() const override;
  void bindInputTextures(RenderOperator* const* sources) override;
  void setUniforms() override;
};

}  // namespace halvik
