// The one GLSL dialect that authors' shaders and the engine's own shaders are written in, and
// the prelude that makes a body in it compile on each kind of context.
//
// A body is GLSL as GLSL ES 3.00 and GLSL 1.20 share it: `void main()` writing `fragColor`,
// reading `texture(sampler, uv)`, with float literals written with a point. It declares no
// version, no precision, no inputs or outputs: the prelude does, per context:
//
//   compatibility (GL 2.x, the specified path)  #version 120, `fragColor` a variable the
//                                               real main() after the body copies to
//                                               gl_FragColor, `texture` a function,
//                                               `varying`, the vertex inputs the built-ins
//   core (GL 3.3)                               #version 330 core, `in`/`out`, the vertex
//                                               inputs at locations 0 to 3
//   ES (GL ES 3.0, WebGL 2)                     #version 300 es with highp precision, as core
//
// then the uniforms, the values passed between the stages and the helper functions a shader
// kind offers, and last a `#line` before the body, so that the driver counts the body's lines
// as its author does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shading/glsl_program.h"

namespace halvik {

enum class GlslDialect : uint8_t { Compatibility120, Core330, Es300 };

// The dialect of the current context: ES when GL_VERSION says so, core when the context has
// the core profile bit, compatibility otherwise.
GlslDialect currentGlslDialect();
const char* dialectName(GlslDialect dialect);

enum class ShaderStage : uint8_t { Vertex, Fragment };

// The vertex inputs every engine vertex shader may read, in location order (0 to 3):
// vertexPosition (vec4), vertexNormal (vec3), vertexColour (vec4, 0..1), vertexUv (vec4).
// On the compatibility path they are gl_Vertex, gl_Normal, gl_Color and gl_MultiTexCoord0,
// fed by the client arrays and immediate mode of today's drawing.
inline constexpr const char* kVertexInputNames[] = {"vertexPosition", "vertexNormal",
                                                    "vertexColour", "vertexUv"};

// What a stage declares before its body.
struct ShaderInterface {
  std::vector<std::string> uniforms;  // "vec2 resolution", "sampler2D input0"
  std::vector<std::string> varyings;  // from the vertex to the fragment stage: "vec2 uv"
  std::string helpers;                // functions in the common dialect, after the declarations
};

// The macros the prelude of a stage defines over names a body uses (for finding the columns
// of the driver's messages in the body as written).
std::span<const MacroGrowth> preludeMacros(GlslDialect dialect, ShaderStage stage);

// The source to compile: version and dialect lines, the interface, `#line`, the body.
std::string shaderSource(GlslDialect dialect, ShaderStage stage, const ShaderInterface& interface,
                         std::string_view body);

}  // namespace halvik
