// The effect pass and program building shared by the post effects.
#include "render/effect_pass.h"

#include <algorithm>
#include <string>

#include "gpu/device.h"
#include "platform/gl.h"
#include "render/diagnostics.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"
#include "shading/glsl_dialect.h"

namespace halvik {

namespace {
// What the effect pass changes: texture units, clear/blend, matrices, depth, lighting.
constexpr GLbitfield kEffectAttributeBits =
    GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT;
// Sizes the sources array in applyEffect, and collectSources clamps to it. An effect describing
// three inputs would need 3 in compute but 2 in collectSources, so it would not draw.
constexpr int32_t kMaxInputs = 2;
constexpr int kInfoLogBytes = 4096;
}  // namespace

// ---- Programs ----

ShaderProgram::~ShaderProgram() {
  // Names still 0 are skipped, so an effect that was never drawn makes no GL call here. Deleting
  // the program first detaches the shader, which can then be freed at once.
  if (program != 0) gl::glDeleteProgram(program);
  if (shader != 0) gl::glDeleteShader(shader);
}

namespace {

// The full-screen quad's vertex stage on the shader path: the quad is given in clip space,
// as the specified path's ortho(-1, 1, -1, 1) and identity matrices place it.
constexpr const char* kEffectVertexBody =
    "void main() {\n"
    "  effectTexCoord = vertexUv;\n"
    "  gl_Position = vertexPosition;\n"
    "}\n";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// An effect's fragment source (GLSL 1.10 or 1.20, lines joined as GL joins them) as a body of
// the shading dialect: no version, fragColor for gl_FragColor, texture for texture2D and the
// quad's coordinates for gl_TexCoord[0].
std::string effectBody(std::span<const char* const> lines) {
  std::string body;
  for (const char* line : lines) {
    if (std::string_view(line).starts_with("#version")) continue;
    body += line;
  }
  replaceAll(body, "gl_FragColor", "fragColor");
  replaceAll(body, "texture2D(", "texture(");
  replaceAll(body, "gl_TexCoord[0]", "effectTexCoord");
  return body;
}

std::string shaderLog(GLuint shader) {
  char log[kInfoLogBytes] = {};
  gl::glGetShaderInfoLog(shader, kInfoLogBytes - 1, nullptr, log);
  return log;
}

// The same program for the shader path's context (core or ES), with the quad's vertex stage.
void buildShaderPathProgram(RenderOperator& owner, ShaderProgram& p, const char* className,
                            std::span<const char* const> lines) {
  const GlslDialect dialect = currentGlslDialect();
  ShaderInterface interface;
  interface.varyings = {"vec4 effectTexCoord"};
  const std::string sources[2] = {
      shaderSource(dialect, ShaderStage::Vertex, interface, kEffectVertexBody),
      shaderSource(dialect, ShaderStage::Fragment, interface, effectBody(lines))};
  const GLuint vertex = gl::glCreateShader(GL_VERTEX_SHADER);
  p.shader = gl::glCreateShader(GL_FRAGMENT_SHADER);
  const GLuint stages[2] = {vertex, p.shader};
  bool compiled = true;
  for (int i = 0; i < 2; ++i) {
    const char* text = sources[i].c_str();
    gl::glShaderSource(stages[i], 1, &text, nullptr);
    gl::glCompileShader(stages[i]);
    GLint ok = GL_FALSE;
    gl::glGetShaderiv(stages[i], GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE && compiled) {
      compiled = false;
      reportShaderFailure(owner, className, "compile", shaderLog(stages[i]).c_str());
    }
  }
  p.program = gl::glCreateProgram();
  gl::glAttachShader(p.program, vertex);
  gl::glAttachShader(p.program, p.shader);
  gl::glLinkProgram(p.program);
  gl::glDeleteShader(vertex);  // goes with the program
  GLint linked = GL_FALSE;
  gl::glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
  p.linked = compiled && linked == GL_TRUE;
  if (p.linked || !compiled) return;
  char log[kInfoLogBytes] = {};
  gl::glGetProgramInfoLog(p.program, kInfoLogBytes - 1, nullptr, log);
  reportShaderFailure(owner, className, "link", log);
}

}  // namespace

void buildProgram(RenderOperator& owner, ShaderProgram& p, const char* className,
                  std::span<const char* const> lines) {
  if (gpu::Device::current() != nullptr) {
    buildShaderPathProgram(owner, p, className, lines);
    return;
  }
  p.shader = gl::glCreateShader(GL_FRAGMENT_SHADER);
  gl::glShaderSource(p.shader, GLsizei(lines.size()), lines.data(), nullptr);
  gl::glCompileShader(p.shader);
  GLint compiled = GL_FALSE;
  gl::glGetShaderiv(p.shader, GL_COMPILE_STATUS, &compiled);

  p.program = gl::glCreateProgram();
  gl::glAttachShader(p.program, p.shader);
  gl::glLinkProgram(p.program);
  GLint linked = GL_FALSE;
  gl::glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
  p.linked = linked == GL_TRUE;
  if (p.linked) return;

  char log[kInfoLogBytes] = {};
  if (compiled != GL_TRUE) {
    gl::glGetShaderInfoLog(p.shader, kInfoLogBytes - 1, nullptr, log);
    reportShaderFailure(owner, className, "compile", log);
  } else {
    gl::glGetProgramInfoLog(p.program, kInfoLogBytes - 1, nullptr, log);
    reportShaderFailure(owner, className, "link", log);
  }
}

bool useProgram(const ShaderProgram& p) {
  if (!p.linked) return false;
  gl::glUseProgram(p.program);
  return true;
}

// glUniform writes to the current program, so useProgram must have run first. A name the shader
// lacks yields location -1, which GL ignores.
void setUniform1i(const ShaderProgram& p, const char* name, int32_t v) {
  if (p.linked) gl::glUniform1i(gl::glGetUniformLocation(p.program, name), v);
}

void setUniform1f(const ShaderProgram& p, const char* name, float v) {
  if (p.linked) gl::glUniform1f(gl::glGetUniformLocation(p.program, name), v);
}

void setUniform4f(const ShaderProgram& p, const char* name, Float4 v) {
  if (p.linked) gl::glUniform4f(gl::glGetUniformLocation(p.program, name), v.x, v.y, v.z, v.w);
}

// ---- Pass state ----

void pushPassAttributes(uint32_t bits) {
  if (gpu::Device* device = gpu::Device::current()) {
    device->pushAttributes();
    return;
  }
  glPushAttrib(bits);
}

void popPassAttributes() {
  if (gpu::Device* device = gpu::Device::current()) {
    device->popAttributes();
    return;
  }
  glPopAttrib();
}

void enablePassTexturing() {
  if (gpu::Device::current() == nullptr) glEnable(GL_TEXTURE_2D);
}

void disablePassLighting() {
  if (gpu::Device::current() == nullptr) glDisable(GL_LIGHTING);
}

int32_t clampWrapMode() {
  switch (gl::currentContext().api) {
    case gl::ContextApi::Compatibility:
      return GL_CLAMP;
    case gl::ContextApi::Core:
    case gl::ContextApi::Es:
      return GL_CLAMP_TO_EDGE;
  }
  return GL_CLAMP;
}

void beginEffectDraw(OffscreenTarget& target) {
  bindTarget(target);
  pushPassAttributes(kEffectAttributeBits);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  disablePassLighting();
  glDisable(GL_BLEND);
  pushEffectMatrices();
}

void endEffectDraw() {
  popEffectMatrices();
  popPassAttributes();
}

// The texture matrix pushed and popped is unit 0's: two-input effects leave unit 1 active
// while they draw, and popping unit 1's stack, which was never pushed, would underflow it
// (a GL error every frame) and leave unit 0's stack one deeper each time.
void pushEffectMatrices() {
  // The shader path's quads are in clip space already.
  if (gpu::Device::current() != nullptr) return;
  gl::glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
  pushIdentityMatrices();
}

void popEffectMatrices() {
  if (gpu::Device::current() != nullptr) return;
  gl::glActiveTexture(GL_TEXTURE0);
  popIdentityMatrices();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

// ---- PostEffect ----

void PostEffect::compute() {
  markClean();
  if (inputs.count() != inputCount()) return;
  // Inputs are computed first because applyEffect reads their textures and sizes.
  for (Operator* input : inputs) input->compute();
  applyEffect();
}

bool PostEffect::collectSources(RenderOperator** sources) const {
  const int32_t n = std::min(inputCount(), kMaxInputs);
  if (inputs.count() != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    sources[i] = renderInput(*this, i);
    if (sources[i] == nullptr) return false;
  }
  return true;
}

// Expects sources filled by collectSources. Inputs of 512 x 256 and 256 x 512 give 512 x 512.
Int2 PostEffect::wantedSize(RenderOperator* const* sources) const {
  Int2 wanted = sources[0]->outputSize();
  if (inputCount() == 2) {
    const Int2 second = sources[1]->outputSize();
    wanted.x = std::max(wanted.x, second.x);
    wanted.y = std::max(wanted.y, second.y);
  }
  return wanted;
}

void PostEffect::bindInputTextures(RenderOperator* const* sources) {
  gl::glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sources[0]->outputTexture());
}

void PostEffect::applyEffect() {
  RenderOperator* sources[kMaxInputs] = {};
  // A wrongly wired input draws nothing; the last result stays.
  if (!collectSources(sources)) return;
  if (!shaderProgram.built()) buildProgram(*this, shaderProgram, className(), shaderLines());

  renderWorld().targets.match(target, wantedSize(sources), false);
  beginEffectDraw(*target);
  bindInputTextures(sources);
  useProgram(shaderProgram);
  setUniforms();
  enablePassTexturing();
  drawFullScreenQuad();

  gl::glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  endEffectDraw();
  resolveTarget(*target);
}

}  // namespace halvik
