// Post effects of one's own: fxShader runs the author's GLSL fragment shader over its input
// images into its own offscreen target, a full-frame pass (a ray-marched scene needs no
// input at all). The shader is written in the common dialect (shading/glsl_dialect.h):
// `void main()` writing `fragColor`, with these declared for it:
//
//   in vec2 uv;                       0..1 across the output
//   uniform sampler2D input0 .. input3;    the input images (a missing one reads black),
//                                     sampled as their textures wrap (offscreen results
//                                     stretch their edges; fract(uv) repeats)
//   uniform vec2 inputSize0 .. inputSize3; their sizes in pixels
//   uniform vec2 resolution;          the output's size in pixels
//   uniform float time;               the project's time in seconds
//   uniform float param0 .. param3;   the animatable values below
//   uniform vec4 vector0, vector1;
//   uniform vec4 colour0, colour1;    0..1
//
// The program is built when the project loads; a shader that does not compile fails the
// load with the driver's message at the shader's own line and column.
#pragma once

#include <memory>
#include <string>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "render/render_operator.h"
#include "shading/author_values.h"
#include "shading/surface_shading.h"

namespace halvik {

class fxShader : public RenderOperator {
 public:
  static constexpr int32_t kTypeId = 1100;
  static constexpr const char* kClassName = "fxShader";
  // The shader's samplers input0 .. input3, in input order; any further input is ignored.
  static constexpr InputSlot kInputs[] = {{"input0", OperatorFamily::Render, InputSlot::Optional},
                                          {"input1", OperatorFamily::Render, InputSlot::Optional},
                                          {"input2", OperatorFamily::Render, InputSlot::Optional},
                                          {"input3", OperatorFamily::Render, InputSlot::Optional}};
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr int32_t kMaxInputs = 4;
  static constexpr size_t kSourceItem = 0;  // the payload item of `source`
  static constexpr const char* kDefaultSource =
      "void main() {\n  fragColor = texture(input0, uv);\n}\n";

  fxShader() { bindClass(*this); }

  // The fragment shader's body.
  std::string source;
  // The output's size in pixels; 0 takes the first input's size, or the destination's
  // (the viewport) without inputs.
  Vector2IntOperator targetSize;
  FloatOperator param0;
  FloatOperator param1;
  FloatOperator param2;
  FloatOperator param3;
  Vector4FloatOperator vector0;
  Vector4FloatOperator vector1;
  ColorOperator colour0;
  ColorOperator colour1;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<fxShader> kPayload[] = {
      {&fxShader::source, "source", kDefaultSource},
      Field<fxShader>{&fxShader::targetSize, "size", {0, 0}}.within(
          0, kUnbounded, "takes the first input's size, or the window's"),
      {&fxShader::param0, "param0", 0.0f},
      {&fxShader::param1, "param1", 0.0f},
      {&fxShader::param2, "param2", 0.0f},
      {&fxShader::param3, "param3", 0.0f},
      {&fxShader::vector0, "vector0", {0, 0, 0, 0}},
      {&fxShader::vector1, "vector1", {0, 0, 0, 0}},
      {&fxShader::colour0, "colour0", rgba(255, 255, 255, 255)},
      {&fxShader::colour1, "colour1", rgba(0, 0, 0, 255)},
  };

  // Pulls the inputs and draws the shader into the own target, every time it is computed
  // (as the other post effects).
  void compute() override;
  // Builds the program.
  bool prepareForDrawing(PrepareError& error) override;
  // The size drawn last; before the first draw, the first input's.
  Int2 outputSize() const override;

 private:
  // The program, built on first need; null when it failed.
  const GlslProgram* program(PrepareError* error);

  const ShaderPrograms::Entry* built_ = nullptr;
  GlslDialect dialect_ = GlslDialect::Compatibility120;  // of built_
  std::unique_ptr<ShaderPrograms> ownPrograms_;          // only outside a project
  Int2 drawnSize_{0, 0};
};

}  // namespace halvik
