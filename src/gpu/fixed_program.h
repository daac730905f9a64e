// FixedProgram: the shader path's one program for the fixed-function state. Built once per
// context (GLSL 3.30 core or GLSL ES 3.00, from one body in the shading dialect, so that a
// browser's WebGL 2 takes the ES source as it is), it takes a FixedState as uniforms
// on each draw, so no frame compiles a shader. Lighting is per vertex, as on the specified
// path; fog, texturing and the alpha test per fragment.
//
// Vertex inputs are the dialect's (location 0 position, 1 normal, 2 colour, 3 texture
// coordinates; see mesh_buffer.h); an input without an array takes its current value.
#pragma once

#include <string>

#include "gpu/fixed_state.h"
#include "platform/gl.h"
#include "shading/glsl_program.h"

namespace halvik::gpu {

enum VertexInput : GLuint {
  kPositionInput = 0,
  kNormalInput = 1,
  kColorInput = 2,
  kTexCoordInput = 3
};

class FixedProgram {
 public:
  // Builds the program on the current core or ES context; false with error() saying why.
  bool build();
  bool built() const { return program_.linked(); }
  const std::string& error() const { return error_; }

  // Makes the program current with the state as its uniforms (texture unit 0 sampled).
  void use(const FixedState& state) const;

 private:
  struct Locations {
    GLint modelview, projection, textureMatrix, normalMatrix;
    GLint lighting, normalize, colorMaterial, lightModelAmbient;
    GLint lightEnabled, lightPosition, lightAmbient, lightDiffuse, lightSpecular;
    GLint spotDirection, spot, attenuation;
    GLint materialAmbient, materialDiffuse, materialSpecular, materialEmission, shininess;
    GLint texture, texturing, textureEnv;
    GLint fog, fogMode, fogParameters, fogColor;
    GLint alphaTest, alphaFunc, alphaReference;
  };

  GlslProgram program_;
  Locations at_{};
  std::string error_;
};

}  // namespace halvik::gpu
