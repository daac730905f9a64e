// The render-state scene operators: each changes fixed-function GL state for the subtree
// below it. All but PointLight act in the draw pass only and restore what they touched with
// glPushAttrib/glPopAttrib; in the light pass they just pass rendering on. PointLight acts in
// the light pass, where it claims a light unit at the current modelview origin; the unit stays
// enabled for the draw pass that follows.
//
// Integer parameters that carry GL enumerants go to GL unchanged. A texture source is an
// operator that offers a texture (a TextureSource: the render operators); any other operator
// wired there counts as a source without a texture.
#pragma once

#include "graph/gl_enum_names.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/scene_operator.h"

namespace halvik {

// Culling, polygon mode and alpha test, set and restored around each child.
class DrawStyle : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 95;
  static constexpr const char* kClassName = "DrawStyle";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"scenes", OperatorFamily::Scene, InputSlot::Many}};

  DrawStyle() { bindClass(*this); }

  IntOperator cullMode;     // 0 back, 1 front, 2 none (other: as 0)
  IntOperator polygonMode;  // 0 points, 1 lines, other: filled
  IntOperator alphaTest;
  IntOperator alphaFunction;
  FloatOperator alphaReference;

  static constexpr NamedValue kCullModeNames[] = {{0, "back"}, {1, "front"}, {2, "none"}};
  static constexpr NamedValue kPolygonModeNames[] = {{0, "point"}, {1, "line"}, {2, "fill"}};

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<DrawStyle> kPayload[] = {
      {&DrawStyle::cullMode, "cullMode", 0, kCullModeNames},
      {&DrawStyle::polygonMode, "polygonMode", 2, kPolygonModeNames},
      {&DrawStyle::alphaTest, "alphaTest", 0},
      Field<DrawStyle>{&DrawStyle::alphaFunction, "alphaFunction", 519, kCompareFunctionNames}
          .onlyWhenSet("alphaTest"),  // GL_ALWAYS
      Field<DrawStyle>{&DrawStyle::alphaReference, "alphaReference", 0.01f}
          .within(0, 1, "GL clamps it to 0 to 1")
          .onlyWhenSet("alphaTest"),
  };

  void compute() override;
  void render(RenderContext& context) override;
};

// Fog, set once around all children. Without inputs it sets nothing.
class Fog : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 97;
  static constexpr const char* kClassName = "Fog";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"scenes", OperatorFamily::Scene, InputSlot::Many}};

  Fog() { bindClass(*this); }

  IntOperator fogMode;
  ColorOperator fogColour;
  FloatOperator density;
  FloatOperator start;
  FloatOperator end;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Fog> kPayload[] = {
      {&Fog::fogMode, "fogMode", 9729, kFogModeNames},  // GL_LINEAR
      {&Fog::fogColour, "fogColour", rgba(0, 0, 0, 0)},
      Field<Fog>{&Fog::density, "density", 1.0f}
          .within(0, kUnbounded, "GL refuses a negative density and keeps the last one")
          .onlyWhen("fogMode", {2048, 2049}),
      Field<Fog>{&Fog::start, "start", 0.0f}.onlyWhen("fogMode", {9729}),
      Field<Fog>{&Fog::end, "end", 100.0f}.onlyWhen("fogMode", {9729}),
  };

  void compute() override;
  void render(RenderContext& context) override;
};

// Front-face material and, optionally, blending, set and restored around each child.
class Material : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 99;
  static constexpr const char* kClassName = "Material";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"scenes", OperatorFamily::Scene, InputSlot::Many}};

  Material() { bindClass(*this); }

  ColorOperator ambient;
  ColorOperator diffuse;
  ColorOperator specular;
  ColorOperator emission;
  FloatOperator shininess;
  IntOperator blendSource;
  IntOperator blendDestination;
  IntOperator blending;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Material> kPayload[] = {
      {&Material::ambient, "ambient", rgba(0, 0, 0, 255)},
      {&Material::diffuse, "diffuse", rgba(255, 255, 255, 255)},
      {&Material::specular, "specular", rgba(64, 64, 64, 255)},
      {&Material::emission, "emission", rgba(0, 0, 0, 255)},
      Field<Material>{&Material::shininess, "shininess", 0.5f}.within(
          0, 128, "GL refuses it and keeps the last shininess"),
      Field<Material>{&Material::blendSource, "blendSource", 770, kBlendFactorNames}.onlyWhenSet(
          "blending"),  // GL_SRC_ALPHA
      Field<Material>{&Material::blendDestination, "blendDestination", 771, kBlendFactorNames}
          .onlyWhenSet("blending"),  // GL_ONE_MINUS_SRC_ALPHA
      {&Material::blending, "blending", 1},
  };

  void compute() override;
  void render(RenderContext& context) override;
};

// A positional light at the origin of the current modelview, set up in the light pass on the
// first unit not yet enabled. Nothing here disables the unit again.
class PointLight : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 101;
  static constexpr const char* kClassName = "PointLight";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"scenes", OperatorFamily::Scene, InputSlot::Many}};

  PointLight() { bindClass(*this); }

  ColorOperator ambient;
  ColorOperator diffuse;
  ColorOperator specular;
  // x scales ambient, y diffuse, z specular (not alpha).
  Vector3FloatOperator intensities;
  // constant, linear, quadratic
  Vector3FloatOperator attenuation;
  IntOperator enabled;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<PointLight> kPayload[] = {
      {&PointLight::ambient, "ambient", rgba(0, 0, 0, 255)},
      {&PointLight::diffuse, "diffuse", rgba(255, 255, 255, 255)},
      {&PointLight::specular, "specular", rgba(255, 255, 255, 255)},
      {&PointLight::intensities, "intensities", {1, 1, 1}},
      Field<PointLight>{&PointLight::attenuation, "attenuation", Float3{1, 0, 0}}.within(
          0, kUnbounded, "GL refuses a negative falloff and keeps the last one"),
      {&PointLight::enabled, "enabled", 1},
  };

  void compute() override;
  void render(RenderContext& context) override;
  // Claims and sets up the next free unit; with all eight taken only lighting is enabled.
  virtual void setUpLight();
};

// Inputs: a scene, then a texture source. Binds the texture, enables the texture-coordinate
// array and makes meshes use texture-coordinate set `uvSet` from here on in the pass (the
// context keeps it after the subtree). Without a texture yet the scene is drawn untouched.
class SetTexture : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 108;
  static constexpr const char* kClassName = "SetTexture";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One},
                                          {"texture", OperatorFamily::Render, InputSlot::One}};

  SetTexture() { bindClass(*this); }

  IntOperator uvSet;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<SetTexture> kPayload[] = {
      Field<SetTexture>{&SetTexture::uvSet, "uvSet", 0}.within(
          0, 1, "the meshes have two sets: above 1 is the second, below 0 the first"),
  };

  void compute() override;
  void render(RenderContext& context) override;
  // The texture source is no scene child.
  int32_t childCount() const override { return inputs.count() == 2 ? 1 : 0; }
};

// Inputs: a scene, then a texture source. Binds the texture with generated texture
// coordinates; the eye planes are given under the modelview current where it sits.
class TextureMap : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 109;
  static constexpr const char* kClassName = "TextureMap";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One},
                                          {"texture", OperatorFamily::Render, InputSlot::One}};

  TextureMap() { bindClass(*this); }

  // Coordinates S, T, R, Q: generated when the flag is 1.
  IntOperator generateS;
  IntOperator generateT;
  IntOperator generateR;
  IntOperator generateQ;
  IntOperator modeS;
  IntOperator modeT;
  IntOperator modeR;
  IntOperator modeQ;
  Vector4FloatOperator objectPlaneS;
  Vector4FloatOperator objectPlaneT;
  Vector4FloatOperator objectPlaneR;
  Vector4FloatOperator objectPlaneQ;
  Vector4FloatOperator eyePlaneS;
  Vector4FloatOperator eyePlaneT;
  Vector4FloatOperator eyePlaneR;
  Vector4FloatOperator eyePlaneQ;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<TextureMap> kPayload[] = {
      {&TextureMap::generateS, "generateS", 1},
      {&TextureMap::generateT, "generateT", 1},
      {&TextureMap::generateR, "generateR", 1},
      {&TextureMap::generateQ, "generateQ", 0},
      {&TextureMap::modeS, "modeS", 9216, kTextureGenModeNames},  // GL_EYE_LINEAR
      {&TextureMap::modeT, "modeT", 9216, kTextureGenModeNames},
      {&TextureMap::modeR, "modeR", 9216, kTextureGenModeNames},
      {&TextureMap::modeQ, "modeQ", 9216, kTextureGenModeNames},
      Field<TextureMap>{&TextureMap::objectPlaneS, "objectPlaneS", {1, 0, 0, 0}}.onlyWhen("modeS",
                                                                                          {9217}),
      Field<TextureMap>{&TextureMap::objectPlaneT, "objectPlaneT", {0, 1, 0, 0}}.onlyWhen("modeT",
                                                                                          {9217}),
      Field<TextureMap>{&TextureMap::objectPlaneR, "objectPlaneR", {0, 0, 0, 0}}.onlyWhen("modeR",
                                                                                          {9217}),
      Field<TextureMap>{&TextureMap::objectPlaneQ, "objectPlaneQ", {0, 0, 0, 0}}.onlyWhen("modeQ",
                                                                                          {9217}),
      Field<TextureMap>{&TextureMap::eyePlaneS, "eyePlaneS", {1, 0, 0, 0}}.onlyWhen("modeS",
                                                                                    {9216}),
      Field<TextureMap>{&TextureMap::eyePlaneT, "eyePlaneT", {0, 1, 0, 0}}.onlyWhen("modeT",
                                                                                    {9216}),
      Field<TextureMap>{&TextureMap::eyePlaneR, "eyePlaneR", {0, 0, 0, 0}}.onlyWhen("modeR",
                                                                                    {9216}),
      Field<TextureMap>{&TextureMap::eyePlaneQ, "eyePlaneQ", {0, 0, 0, 0}}.onlyWhen("modeQ",
                                                                                    {9216}),
  };

  void compute() override;
  void render(RenderContext& context) override;
  int32_t childCount() const override { return inputs.count() == 2 ? 1 : 0; }
};

// Depth test and depth writes for its one child: mode 0 test and write, 1 test only, 2 no test.
class ZBuffer : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 110;
  static constexpr const char* kClassName = "ZBuffer";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"scene", OperatorFamily::Scene, InputSlot::One}};

  ZBuffer() { bindClass(*this); }

  IntOperator depthMode;
  IntOperator depthFunction;

  static constexpr NamedValue kDepthModeNames[] = {
      {0, "testAndWrite"},  // depth test on, depth writes on
      {1, "testOnly"},      // depth test on, depth writes off
      {2, "off"},           // no depth test
  };

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<ZBuffer> kPayload[] = {
      {&ZBuffer::depthMode, "depthMode", 0, kDepthModeNames},
      {&ZBuffer::depthFunction, "depthFunction", 513, kCompareFunctionNames},  // GL_LESS
  };

  void compute() override;
  void render(RenderContext& context) override;
};

}  // namespace halvik
