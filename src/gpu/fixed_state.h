// FixedState: what the fixed-function pipeline keeps between draws (matrices, lights,
// material, fog, texturing, alpha test), as one plain value. The shader path draws with it
// as uniforms (see fixed_program.h); code that pushes attributes on the specified path keeps
// a copy and assigns it back.
//
// Values follow GL's conventions: matrices column-major, light positions and spot directions
// stored in eye space (transformed by the modelview matrix current when they are set), the
// defaults those of a fresh GL context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/value_types.h"

namespace halvik::gpu {

// Column-major, as GL takes it.
struct Matrix4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int column) { return m[size_t(column * 4 + row)]; }
  float at(int row, int column) const { return m[size_t(column * 4 + row)]; }
  Float4 apply(Float4 v) const;

  static Matrix4 identity() { return {}; }
  static Matrix4 translation(float x, float y, float z);
  static Matrix4 scaling(float x, float y, float z);
  // Degrees about the axis, as glRotatef.
  static Matrix4 rotation(float degrees, float x, float y, float z);
  static Matrix4 frustum(double left, double right, double bottom, double top, double zNear,
                         double zFar);
  static Matrix4 ortho(double left, double right, double bottom, double top, double zNear,
                       double zFar);
  // As gluPerspective.
  static Matrix4 perspective(double fovyDegrees, double aspect, double zNear, double zFar);
};
Matrix4 operator*(const Matrix4& a, const Matrix4& b);

inline constexpr int kMaxLights = 8;

struct Light {
  bool enabled = false;
  Float4 position{0, 0, 1, 0};  // eye space; w 0: a direction towards the light
  Float4 ambient{0, 0, 0, 1};
  Float4 diffuse{0, 0, 0, 1};  // light 0 starts white (see FixedState)
  Float4 specular{0, 0, 0, 1};
  Float3 spotDirection{0, 0, -1};  // eye space
  float spotExponent = 0;
  float spotCutoff = 180;       // degrees; 180: no spot
  Float3 attenuation{1, 0, 0};  // constant, linear, quadratic
};

struct Material {
  Float4 ambient{0.2f, 0.2f, 0.2f, 1};
  Float4 diffuse{0.8f, 0.8f, 0.8f, 1};
  Float4 specular{0, 0, 0, 1};
  Float4 emission{0, 0, 0, 1};
  float shininess = 0;
};

// Which material colours follow the vertex colour (glColorMaterial with GL_COLOR_MATERIAL).
enum class ColorMaterial : uint8_t { Off, Diffuse, AmbientAndDiffuse };
enum class FogMode : uint8_t { Linear, Exp, Exp2 };
// GL_TEXTURE_ENV_MODE of unit 0.
enum class TextureEnv : uint8_t { Modulate, Replace, Decal, Add };
// glAlphaFunc's comparisons, in GL's order (GL_NEVER + n).
enum class CompareFunc : uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};

struct FixedState {
  FixedState();

  Matrix4 modelview;
  Matrix4 projection;
  Matrix4 texture;

  bool lighting = false;
  bool normalize = false;
  Float4 lightModelAmbient{0.2f, 0.2f, 0.2f, 1};
  std::array<Light, kMaxLights> lights;
  Material material;
  ColorMaterial colorMaterial = ColorMaterial::Off;

  bool fog = false;
  FogMode fogMode = FogMode::Exp;
  float fogDensity = 1;
  float fogStart = 0;
  float fogEnd = 1;
  Float4 fogColor{0, 0, 0, 0};

  bool texturing = false;  // GL_TEXTURE_2D on unit 0
  TextureEnv textureEnv = TextureEnv::Modulate;

  bool alphaTest = false;
  CompareFunc alphaFunc = CompareFunc::Always;
  float alphaReference = 0;

  // The colour of vertices without a colour of their own (glColor).
  Float4 currentColor{1, 1, 1, 1};

  // As glLightfv(GL_POSITION) and glLightfv(GL_SPOT_DIRECTION): given in object space,
  // stored in eye space with the current modelview matrix.
  void setLightPosition(int light, Float4 objectPosition);
  void setSpotDirection(int light, Float3 objectDirection);
};

}  // namespace halvik::gpu
