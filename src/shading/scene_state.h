// What the engine's own shaders and the authors' shaders read of the state the scene set up
// around a draw: matrices, lights, fog, the texture a SetTexture bound, the destination.
//
// NOTE for a render path that keeps this state as data: each gather* function below is the
// one place that reads it. On today's path they read it back from the fixed-function GL
// state (glGet*); a path that draws through shaders fills the same records from its own
// render state instead, and nothing else changes (the shaders take everything as uniforms
// of their own and use no gl_ModelViewMatrix, gl_LightSource or ftransform).
#pragma once

#include <array>
#include <cstdint>

#include "core/value_types.h"

namespace halvik {

// Column-major 4x4 and 3x3 matrices, as GL takes them.
struct TransformState {
  std::array<float, 16> modelView{};
  std::array<float, 16> projection{};
  std::array<float, 16> texture{};  // of texture unit 0 (SceneTransformUV moves it)
  std::array<float, 9> normal{};    // inverse transpose of the modelview's upper 3x3
};

inline constexpr int32_t kMaxLights = 8;

// The lights that are on, in unit order, in eye coordinates, with their colours as
// PointLight scaled them.
struct LightState {
  bool lighting = false;  // lighting is on at all (some light was set up)
  int32_t count = 0;
  std::array<Float3, kMaxLights> position{};  // eye space (w is 1 for PointLight)
  std::array<Float3, kMaxLights> ambient{};
  std::array<Float3, kMaxLights> diffuse{};
  std::array<Float3, kMaxLights> specular{};
  std::array<Float3, kMaxLights> attenuation{};  // constant, linear, quadratic
  Float3 sceneAmbient{};                         // the light model's ambient
};

// Fog as a Fog operator set it; mode 0 when there is none.
struct FogState {
  int32_t mode = 0;  // 0 none, 1 linear, 2 exp, 3 exp2
  Float4 colour{};
  float density = 1.0f;
  float start = 0.0f;
  float end = 1.0f;
};

// The texture a SetTexture (or TextureMap) bound on unit 0 for the subtree, 0 without one.
struct SurfaceTextureState {
  uint32_t texture = 0;
};

// Where drawing goes: the bound framebuffer and the viewport.
struct DestinationState {
  uint32_t framebuffer = 0;
  std::array<int32_t, 4> viewport{};
};

void gatherTransforms(TransformState& out);
void gatherLights(LightState& out);
void gatherFog(FogState& out);
void gatherSurfaceTexture(SurfaceTextureState& out);
void gatherDestination(DestinationState& out);
// Binds a destination gathered before (after drawing elsewhere, as a shadow map).
void restoreDestination(const DestinationState& destination);

// The 3x3 inverse transpose of a column-major 4x4's upper-left block (the identity for a
// singular one).
std::array<float, 9> normalMatrixOf(const std::array<float, 16>& m);

}  // namespace halvik
