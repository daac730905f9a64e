// Materials that draw their scene through shaders, lit per pixel by the scene's lights:
//
//   LitMaterial     the engine's own surface: Blinn-Phong per pixel from every PointLight,
//                   the meshes' vertex colours under the light, the texture of a SetTexture
//                   and a Fog around it, and a normal map (a render input) bending the light
//   ShaderMaterial  the author's own fragment shader for the surfaces (the declarations and
//                   helpers of shading/surface_shading.h, lighting() among them)
//
// Both take what the scene set up around them (matrices, lights, fog, texture) as uniforms
// (shading/scene_state.h); a mesh below them takes its own matrices just before it is drawn
// (RenderContext::surface). Programs are built when the project loads; a ShaderMaterial whose
// source does not compile fails the load at the source's line and column. Outside the draw
// pass, and if a program could not be built, the scene is drawn as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/gl_enum_names.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/scene_operator.h"
#include "shading/author_values.h"
#include "shading/surface_shading.h"

namespace halvik {

// What both materials share: the program, the state gathered for it, drawing the scene with it.
class SurfaceMaterial : public SceneOperator, public SurfaceDraw {
 public:
  void compute() override;
  void render(RenderContext& context) override;
  void beforeDraw(const RenderContext& context) override;
  bool prepareForDrawing(PrepareError& error) override;
  // The scene is input 0; the others are textures.
  int32_t childCount() const override { return inputs.count() > 0 ? 1 : 0; }

 protected:
  // The fragment body and the uniforms it declares beyond the surface interface.
  virtual const std::string& fragmentBody() const = 0;
  virtual std::vector<std::string> fragmentUniforms() const = 0;
  // The payload item that holds the body (for the messages of one that does not compile),
  // or SIZE_MAX when the body is the engine's.
  virtual size_t bodyItem() const = 0;
  // Sets the material's own uniforms, and binds its textures from unit kFirstInputUnit on.
  virtual void uploadMaterial(const GlslProgram& program) = 0;
  // Blending as Material offers it (0: off).
  virtual int32_t blendingMode() { return 0; }
  virtual int32_t blendFactorSource() { return 0; }
  virtual int32_t blendFactorDestination() { return 0; }

  // The texture of input i (a render operator), 0 without one.
  uint32_t inputTexture(int32_t i) const;

 private:
  const GlslProgram* program(PrepareError* error);

  const ShaderPrograms::Entry* built_ = nullptr;
  GlslDialect dialect_ = GlslDialect::Compatibility120;
  std::unique_ptr<ShaderPrograms> ownPrograms_;  // only outside a project
  const GlslProgram* drawing_ = nullptr;         // while the scene is drawn
};

class LitMaterial : public SurfaceMaterial {
 public:
  static constexpr int32_t kTypeId = 1101;
  static constexpr const char* kClassName = "LitMaterial";
  static constexpr InputSlot kInputs[] = {
      {"scene", OperatorFamily::Scene, InputSlot::One},
      {"normalMap", OperatorFamily::Render, InputSlot::Optional}};
  static constexpr InputCount kInputCount = InputCount::Prefix;

  LitMaterial() { bindClass(*this); }

  ColorOperator ambient;
  ColorOperator diffuse;
  ColorOperator specular;
  ColorOperator emission;
  FloatOperator shininess;
  IntOperator vertexColours;
  FloatOperator normalStrength;
  IntOperator blendSource;
  IntOperator blendDestination;
  IntOperator blending;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<LitMaterial> kPayload[] = {
      {&LitMaterial::ambient, "ambient", rgba(40, 40, 40, 255)},
      {&LitMaterial::diffuse, "diffuse", rgba(255, 255, 255, 255)},
      {&LitMaterial::specular, "specular", rgba(128, 128, 128, 255)},
      {&LitMaterial::emission, "emission", rgba(0, 0, 0, 255)},
      Field<LitMaterial>{&LitMaterial::shininess, "shininess", 32.0f}.within(
          0, 1000, "a larger exponent makes an ever smaller highlight"),
      Field<LitMaterial>{&LitMaterial::vertexColours, "vertexColours", 0}.within(
          0, 1, "any value but 0 uses them"),
      {&LitMaterial::normalStrength, "normalStrength", 1.0f},
      Field<LitMaterial>{&LitMaterial::blendSource, "blendSource", 770, kBlendFactorNames}
          .onlyWhenSet("blending"),  // GL_SRC_ALPHA
      Field<LitMaterial>{&LitMaterial::blendDestination, "blendDestination", 771, kBlendFactorNames}
          .onlyWhenSet("blending"),  // GL_ONE_MINUS_SRC_ALPHA
      {&LitMaterial::blending, "blending", 0},
  };

 protected:
  const std::string& fragmentBody() const override;
  std::vector<std::string> fragmentUniforms() const override;
  size_t bodyItem() const override { return SIZE_MAX; }
  void uploadMaterial(const GlslProgram& program) override;
  int32_t blendingMode() override { return blending.value(); }
  int32_t blendFactorSource() override { return blendSource.value(); }
  int32_t blendFactorDestination() override { return blendDestination.value(); }
};

class ShaderMaterial : public SurfaceMaterial {
 public:
  static constexpr int32_t kTypeId = 1102;
  static constexpr const char* kClassName = "ShaderMaterial";
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One},
                                          {"input0", OperatorFamily::Render, InputSlot::Optional},
                                          {"input1", OperatorFamily::Render, InputSlot::Optional},
                                          {"input2", OperatorFamily::Render, InputSlot::Optional}};
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr int32_t kMaxTextures = 3;
  static constexpr size_t kSourceItem = 0;
  static constexpr const char* kDefaultSource =
      "void main() {\n"
      "  vec3 n = surfaceNormal();\n"
      "  vec3 base = colour0.rgb;\n"
      "  vec3 c = lighting(n, base * 0.3, base, vec3(0.5), 32.0);\n"
      "  fragColor = vec4(withFog(c), colour0.a);\n"
      "}\n";

  ShaderMaterial() { bindClass(*this); }

  std::string source;
  FloatOperator param0;
  FloatOperator param1;
  FloatOperator param2;
  FloatOperator param3;
  Vector4FloatOperator vector0;
  Vector4FloatOperator vector1;
  ColorOperator colour0;
  ColorOperator colour1;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<ShaderMaterial> kPayload[] = {
      {&ShaderMaterial::source, "source", kDefaultSource},
      {&ShaderMaterial::param0, "param0", 0.0f},
      {&ShaderMaterial::param1, "param1", 0.0f},
      {&ShaderMaterial::param2, "param2", 0.0f},
      {&ShaderMaterial::param3, "param3", 0.0f},
      {&ShaderMaterial::vector0, "vector0", {0, 0, 0, 0}},
      {&ShaderMaterial::vector1, "vector1", {0, 0, 0, 0}},
      {&ShaderMaterial::colour0, "colour0", rgba(255, 255, 255, 255)},
      {&ShaderMaterial::colour1, "colour1", rgba(0, 0, 0, 255)},
  };

 protected:
  const std::string& fragmentBody() const override { return source; }
  std::vector<std::string> fragmentUniforms() const override;
  size_t bodyItem() const override { return kSourceItem; }
  void uploadMaterial(const GlslProgram& program) override;
};

}  // namespace halvik
