// The effect pass and program building shared by the post effects.
#include "render/effect_pass.h"

#include <algorithm>

#include "platform/gl.h"
#include "render/diagnostics.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"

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

void buildProgram(RenderOperator& owner, ShaderProgram& p, const char* className,
                  std::span<const char* const> lines) {
  // Setting the shader name makes built() true even if a later step fails, so a broken shader is
  // compiled once and not again on every draw.
  p.shader = gl::glCreateShader(GL_FRAGMENT_SHADER);
  gl::glShaderSource(p.shader, GLsizei(lines.size()), lines.data(), nullptr);
  gl::glCompileShader(p.shader);
  GLint compiled = GL_FALSE;
  gl::glGetShaderiv(p.shader, GL_COMPILE_STATUS, &compiled);

  p.program = gl::glCreateProgram();
  gl::glAttachShader(p.program, p.shader);
  // Linking is tried even after a failed compile. It then fails too, so the link status alone
  // decides p.linked, and the compile status only selects which log is reported.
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

void beginEffectDraw(OffscreenTarget& target) {
  // The framebuffer binding and viewport are not among the pushed attributes, so both still belong
  // to this target after endEffectDraw.
  bindTarget(target);
  glPushAttrib(kEffectAttributeBits);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  pushEffectMatrices();
}

void endEffectDraw() {
  // Matrices go first because popping them changes the matrix mode and active unit, which
  // glPopAttrib then restores.
  popEffectMatrices();
  glPopAttrib();
}

// The texture matrix pushed and popped is unit 0's: two-input effects leave unit 1 active
// while they draw, and popping unit 1's stack, which was never pushed, would underflow it
// (a GL error every frame) and leave unit 0's stack one deeper each time.
void pushEffectMatrices() {
  gl::glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
  pushIdentityMatrices();
}

void popEffectMatrices() {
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
  // Building waits for the first draw.
  if (!shaderProgram.built()) buildProgram(*this, shaderProgram, className(), shaderLines());

  renderWorld().targets.match(target, wantedSize(sources), false);
  beginEffectDraw(*target);
  bindInputTextures(sources);
  useProgram(shaderProgram);
  setUniforms();
  glEnable(GL_TEXTURE_2D);
  drawFullScreenQuad();

  gl::glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  endEffectDraw();
  // The pool matches leases by size and depth flag only, so a reused target may still be
  // multisampled. This blit then fills the texture that outputTexture returns.
  resolveTarget(*target);
}

}  // namespace halvik
