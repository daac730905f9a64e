// Surface shaders: how a material that draws through shaders sees the scene. Their vertex
// stage is the engine's (the mesh in eye space, its normal, colour and texture coordinates);
// their fragment stage is a body in the common dialect (glsl_dialect.h), the engine's own
// (LitMaterial) or an author's (ShaderMaterial), with these declared for it:
//
//   in vec3 eyePosition;   the surface point in eye space (the camera at the origin)
//   in vec3 eyeNormal;     its interpolated normal in eye space (not normalised)
//   in vec4 meshColour;    the mesh's vertex colour, 0..1
//   in vec2 uv;            its texture coordinates (through SceneTransformUV's matrix)
//   uniform float time;            the project's time in seconds
//   uniform vec2 resolution;       the destination's size in pixels
//   uniform sampler2D surfaceTexture;  the texture a SetTexture above bound
//   uniform float surfaceTextured;     1 when there is one, else 0
//   uniform int lightCount;            the lights that are on (at most 8), and for each:
//   uniform vec3 lightPosition[8], lightAmbient[8], lightDiffuse[8], lightSpecular[8],
//                lightAttenuation[8];  (eye space; colours as PointLight scaled them;
//                                       constant, linear, quadratic)
//   uniform vec3 sceneAmbient;         the ambient light of the whole scene
//   uniform float lit;                 1 when some light is on, else 0
//
// and these helper functions:
//
//   vec3 surfaceNormal()               the unit normal, turned towards the viewer
//   vec3 normalFromMap(vec3 n, vec3 mapColour, float strength)
//                                      n bent by a tangent-space normal map's colour
//   float shadowAt(vec3 p)             1 where the shadow-casting light reaches p, less in
//                                      the shadow of a Shadows operator above (1 without one)
//   vec3 lighting(vec3 n, vec3 ambient, vec3 diffuse, vec3 specular, float shininess)
//                                      every light's per-pixel Blinn-Phong share at the
//                                      fragment, with attenuation and the shadow
//   vec3 withFog(vec3 colour)          the colour in the fog of a Fog operator above
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graph/operator.h"
#include "graph/project_world.h"
#include "shading/glsl_dialect.h"
#include "shading/glsl_program.h"
#include "shading/scene_state.h"

namespace halvik {

// Texture units of surface programs: each sampler of a program gets a unit of its own (two
// samplers of different kinds on one unit are an error at draw time).
inline constexpr int32_t kSurfaceTextureUnit = 0;
inline constexpr int32_t kNormalMapUnit = 1;
inline constexpr int32_t kShadowMapUnit = 2;
inline constexpr int32_t kFirstInputUnit = 3;

// The fragment interface above, with the material's own uniforms after it.
ShaderInterface surfaceFragmentInterface(const std::vector<std::string>& extraUniforms);
// The engine's vertex stage of every surface program, for the dialect.
std::string surfaceVertexSource(GlslDialect dialect);

// A shadow map as a Shadows operator offers it to the materials below it.
struct ShadowMapView {
  uint32_t depthTexture = 0;
  std::array<float, 16> matrix{};  // eye space -> map coordinates 0..1 and depth 0..1
  int32_t light = 0;               // index among the lights that are on
  float radius = 0.0f;             // of the soft edge's samples, in map coordinates
  float strength = 1.0f;           // 1: none of that light in the shadow
  float bias = 0.0f;               // depth bias
};

// Uploads of the gathered state into a surface program (which is current).
void uploadTransforms(const GlslProgram& program, const TransformState& transforms);
void uploadLights(const GlslProgram& program, const LightState& lights);
void uploadFog(const GlslProgram& program, const FogState& fog);
// Binds the map on its unit; without one, the shadow lookups are off.
void uploadShadow(const GlslProgram& program, const ShadowMapView* shadow);
// time, resolution, and the sampler units.
void uploadFrame(const GlslProgram& program, float time, Float2 resolution);

// A program that failed to build as an error of the operator whose text (payload item
// `item`) holds the body: the first message at the body's line and column.
// (compiled for dialect).
PrepareError prepareErrorOf(const ProgramBuildError& error, size_t item, std::string_view body,
                            GlslDialect dialect);

// Programs of one project, built once per source pair (materials with the same source share
// one); a failed build is kept with its error, so it is reported, not retried.
struct ShaderPrograms : ProjectWorld::Part {
  static constexpr char kWorldPartKey = 0;

  struct Entry {
    GlslProgram program;
    ProgramBuildError error;
  };
  // The entry for these sources, built on first request.
  const Entry& program(const std::string& vertexSource, const std::string& fragmentSource);

 private:
  std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace halvik
