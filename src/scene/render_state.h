// The render-state scene operators: each changes fixed-function GL state for the subtree
// below it. All but PointLight act in the draw pass only and restore what they touched with
// glPushAttrib/glPopAttrib; in the light pass they just pass rendering on. PointLight acts in
// the light pass, where it claims a light unit at the current modelview origin; the unit stays
// enabled for the draw pass that follows.
//
// Integer parameters that carry GL enumerants go to GL unchanged. A texture source is a render
// operator (its outputTexture); any other operator wired there counts as a source without a
// texture.
#pragma once

#include "graph/value_operators.h"
#include "scene/scene_operator.h"

namespace halvik {

// Culling, polygon mode and alpha test, set and restored around each child.
class DrawStyle : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 95;
  static constexpr const char* kClassName = "DrawStyle";

  IntOperator cullMode{this, "cullMode", 0};        // 0 back, 1 front, 2 none (other: as 0)
  IntOperator polygonMode{this, "polygonMode", 2};  // 0 points, 1 lines, other: filled
  IntOperator alphaTest{this, "alphaTest", 0};
  IntOperator alphaFunction{this, "alphaFunction", 519};  // GL_ALWAYS
  FloatOperator alphaReference{this, "alphaReference", 0.01f};

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void render(RenderContext& context) override;
};

// Fog, set once around all children. Without inputs it sets nothing.
class Fog : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 97;
  static constexpr const char* kClassName = "Fog";

  IntOperator fogMode{this, "fogMode", 9729};  // GL_LINEAR
  ColorOperator fogColour{this, "fogColour", rgba(0, 0, 0, 0)};
  FloatOperator density{this, "density", 1.0f};
  FloatOperator start{this, "start", 0.0f};
  FloatOperator end{this, "end", 100.0f};

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void render(RenderContext& context) override;
};

// Front-face material and, optionally, blending, set and restored around each child.
class Material : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 99;
  static constexpr const char* kClassName = "Material";

  ColorOperator ambient{this, "ambient", rgba(0, 0, 0, 255)};
  ColorOperator diffuse{this, "diffuse", rgba(255, 255, 255, 255)};
  ColorOperator specular{this, "specular", rgba(64, 64, 64, 255)};
  ColorOperator emission{this, "emission", rgba(0, 0, 0, 255)};
  FloatOperator shininess{this, "shininess", 0.5f};
  IntOperator blendSource{this, "blendSource", 770};            // GL_SRC_ALPHA
  IntOperator blendDestination{this, "blendDestination", 771};  // GL_ONE_MINUS_SRC_ALPHA
  IntOperator blending{this, "blending", 1};

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void render(RenderContext& context) override;
};

// A positional light at the origin of the current modelview, set up in the light pass on the
// first unit not yet enabled. Nothing here disables the unit again.
class PointLight : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 101;
  static constexpr const char* kClassName = "PointLight";

  ColorOperator ambient{this, "ambient", rgba(0, 0, 0, 255)};
  ColorOperator diffuse{this, "diffuse", rgba(255, 255, 255, 255)};
  ColorOperator specular{this, "specular", rgba(255, 255, 255, 255)};
  // x scales ambient, y diffuse, z specular (not alpha).
  Vector3FloatOperator intensities{this, "intensities", {1, 1, 1}};
  // constant, linear, quadratic
  Vector3FloatOperator attenuation{this, "attenuation", {1, 0, 0}};
  IntOperator enabled{this, "enabled", 1};

  int32_t typeId() const override { return kTypeId; }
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

  IntOperator uvSet{this, "uvSet", 0};

  int32_t typeId() const override { return kTypeId; }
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

  // Coordinates S, T, R, Q: generated when the flag is 1.
  IntOperator generateS{this, "generateS", 1};
  IntOperator generateT{this, "generateT", 1};
  IntOperator generateR{this, "generateR", 1};
  IntOperator generateQ{this, "generateQ", 0};
  IntOperator modeS{this, "modeS", 9216};  // GL_EYE_LINEAR
  IntOperator modeT{this, "modeT", 9216};
  IntOperator modeR{this, "modeR", 9216};
  IntOperator modeQ{this, "modeQ", 9216};
  Vector4FloatOperator objectPlaneS{this, "objectPlaneS", {1, 0, 0, 0}};
  Vector4FloatOperator objectPlaneT{this, "objectPlaneT", {0, 1, 0, 0}};
  Vector4FloatOperator objectPlaneR{this, "objectPlaneR", {0, 0, 0, 0}};
  Vector4FloatOperator objectPlaneQ{this, "objectPlaneQ", {0, 0, 0, 0}};
  Vector4FloatOperator eyePlaneS{this, "eyePlaneS", {1, 0, 0, 0}};
  Vector4FloatOperator eyePlaneT{this, "eyePlaneT", {0, 1, 0, 0}};
  Vector4FloatOperator eyePlaneR{this, "eyePlaneR", {0, 0, 0, 0}};
  Vector4FloatOperator eyePlaneQ{this, "eyePlaneQ", {0, 0, 0, 0}};

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void render(RenderContext& context) override;
  int32_t childCount() const override { return inputs.count() == 2 ? 1 : 0; }
};

// Depth test and depth writes for its one child: mode 0 test and write, 1 test only, 2 no test.
class ZBuffer : public SceneOperator {
 public:
  static constexpr int32_t kTypeId = 110;
  static constexpr const char* kClassName = "ZBuffer";

  IntOperator depthMode{this, "depthMode", 0};
  IntOperator depthFunction{this, "depthFunction", 513};  // GL_LESS

  int32_t typeId() const override { return kTypeId; }
  void compute() override;
  void render(RenderContext& context) override;
};

}  // namespace halvik
