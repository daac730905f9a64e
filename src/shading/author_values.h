// The animatable values an author's shader (fxShader, ShaderMaterial) reads as uniforms:
//
//   uniform float param0 .. param3;
//   uniform vec4 vector0, vector1;
//   uniform vec4 colour0, colour1;   each byte / 255
#pragma once

#include <string>
#include <vector>

#include "graph/value_operators.h"
#include "shading/glsl_program.h"

namespace halvik {

struct AuthorUniforms {
  FloatOperator* params[4];
  Vector4FloatOperator* vectors[2];
  ColorOperator* colours[2];
};

// Their declarations, as the preludes list uniforms.
const std::vector<std::string>& authorUniformDeclarations();
// Reads the values (computing what is animated) into the current program.
void uploadAuthorUniforms(const GlslProgram& program, const AuthorUniforms& values);

}  // namespace halvik
