// The per-context preludes of the common GLSL dialect (see glsl_dialect.h).
#include "shading/glsl_dialect.h"

#include <cstring>

#include "platform/gl.h"

namespace halvik {

namespace {

#ifndef GL_CONTEXT_PROFILE_MASK
#define GL_CONTEXT_PROFILE_MASK 0x9126
#endif
#ifndef GL_CONTEXT_CORE_PROFILE_BIT
#define GL_CONTEXT_CORE_PROFILE_BIT 0x00000001
#endif

void appendLine(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

void appendDeclarations(std::string& out, const char* keyword,
                        const std::vector<std::string>& list) {
  for (const std::string& declaration : list) {
    out += keyword;
    out += ' ';
    out += declaration;
    out += ";\n";
  }
}

void appendVersion(std::string& out, GlslDialect dialect, ShaderStage stage) {
  switch (dialect) {
    case GlslDialect::Compatibility120:
      // Functions and a variable rather than macros: the driver counts columns after macros
      // are expanded, and the author's columns would drift on every line that used one.
      appendLine(out, "#version 120");
      if (stage == ShaderStage::Fragment) {
        // The body's main() writes fragColor; the real main() after the body hands it on.
        appendLine(out, "vec4 fragColor;");
        appendLine(out, "#define main authorMain");
      }
      // The one texture lookup of the dialect, and the depth comparison of a shadow map.
      appendLine(out, "vec4 texture(sampler2D s, vec2 c) { return texture2D(s, c); }");
      appendLine(out,
                 "float textureShadow(sampler2DShadow s, vec3 c) { return shadow2D(s, c).r; }");
      break;
    case GlslDialect::Core330:
      appendLine(out, "#version 330 core");
      appendLine(out, "#define textureShadow(s, c) texture(s, c)");
      break;
    case GlslDialect::Es300:
      appendLine(out, "#version 300 es");
      appendLine(out, "precision highp float;");
      appendLine(out, "precision highp int;");
      appendLine(out, "precision highp sampler2D;");
      appendLine(out, "precision highp sampler2DShadow;");
      appendLine(out, "#define textureShadow(s, c) texture(s, c)");
      break;
  }
}

void appendVertexInputs(std::string& out, GlslDialect dialect) {
  if (dialect == GlslDialect::Compatibility120) {
    appendLine(out, "#define vertexPosition gl_Vertex");
    appendLine(out, "#define vertexNormal gl_Normal");
    appendLine(out, "#define vertexColour gl_Color");
    appendLine(out, "#define vertexUv gl_MultiTexCoord0");
    return;
  }
  appendLine(out, "layout(location = 0) in vec4 vertexPosition;");
  appendLine(out, "layout(location = 1) in vec3 vertexNormal;");
  appendLine(out, "layout(location = 2) in vec4 vertexColour;");
  appendLine(out, "layout(location = 3) in vec4 vertexUv;");
}

}  // namespace

GlslDialect currentGlslDialect() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version != nullptr && std::strstr(version, "OpenGL ES") != nullptr) return GlslDialect::Es300;
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  // GL_MAJOR_VERSION exists from 3.0 on; before that the query fails and leaves 0.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (major >= 3) {
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    while (glGetError() != GL_NO_ERROR) {
    }
    if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0) return GlslDialect::Core330;
  }
  return GlslDialect::Compatibility120;
}

const char* dialectName(GlslDialect dialect) {
  switch (dialect) {
    case GlslDialect::Compatibility120:
      return "GLSL 1.20";
    case GlslDialect::Core330:
      return "GLSL 3.30 core";
    case GlslDialect::Es300:
      return "GLSL ES 3.00";
  }
  return "?";
}

std::span<const MacroGrowth> preludeMacros(GlslDialect dialect, ShaderStage stage) {
  static constexpr MacroGrowth kCompatibilityFragment[] = {{"main", 6}};  // authorMain
  if (dialect == GlslDialect::Compatibility120 && stage == ShaderStage::Fragment) {
    return kCompatibilityFragment;
  }
  return {};
}

std::string shaderSource(GlslDialect dialect, ShaderStage stage, const ShaderInterface& interface,
                         std::string_view body) {
  const bool compatibility = dialect == GlslDialect::Compatibility120;
  const bool vertex = stage == ShaderStage::Vertex;
  std::string out;
  appendVersion(out, dialect, stage);
  if (vertex) appendVertexInputs(out, dialect);
  if (!vertex && !compatibility) appendLine(out, "out vec4 fragColor;");
  appendDeclarations(out, "uniform", interface.uniforms);
  appendDeclarations(out, compatibility ? "varying" : vertex ? "out" : "in", interface.varyings);
  out += interface.helpers;
  if (!interface.helpers.empty() && interface.helpers.back() != '\n') out += '\n';
  // The body's first line is line 1 of its author's text. Before GLSL 3.30 (and in GLSL ES
  // 1.00) `#line N` numbers the line after it N + 1; from 3.30 and in ES 3.00, N.
  appendLine(out, compatibility ? "#line 0" : "#line 1");
  out += body;
  if (body.empty() || body.back() != '\n') out += '\n';
  if (compatibility && !vertex) {
    appendLine(out, "#undef main");
    appendLine(out, "void main() {");
    appendLine(out, "  authorMain();");
    appendLine(out, "  gl_FragColor = fragColor;");
    appendLine(out, "}");
  }
  return out;
}

}  // namespace halvik
