// The blur-based effects. The blur sources initialise a constant array with an array
// constructor, which GLSL 1.10 forbids; Mesa rejects them without a version directive, so
// the blur programs (and only they) start with one, as a string of its own that ends in a
// newline (the other strings are joined with no separator).
#include "render/blur_effects.h"

#include <algorithm>
#include <cmath>

#include "platform/gl.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"

namespace halvik {

namespace {
// Draws each effect as textured full-screen quads into offscreen targets obtained from the shared
// pool in renderWorld().targets. The two separable blurs evaluate their input, draw it along one
// axis into an intermediate from the pool, then draw that along the other axis into their own
// target; the depth-of-field and resize effects draw once. Programs are built at first use and
// kept. In each effect a target is begun or bound before its quad and resolved after it, and GL
// state changed for the draw is put back in between.
constexpr const char* kBlurVersionDirective = "#version 120\n";

// clang-format off
constexpr const char* kBlurHorizontalLines[] = {
    kBlurVersionDirective,
    "uniform sampler2D inputTexture;",
    "uniform float glowFactor;",
    "uniform float stepH;",
    "const int NUMWT = 9;",
    "const float Gauss[NUMWT] = float[NUMWT](0.93, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1);",
    "const float WT_NORMALIZE = (1.0/(1.0+2.0*(0.93 + 0.8 + 0.7 + 0.6 + 0.5 + 0.4 + 0.3 + 0.2 + 0.1)));",
    "void main()",
    "{",
    "  vec4 c2;",
    "  vec4 c = texture2D(inputTexture, gl_TexCoord[0].st) * (WT_NORMALIZE);",
    "  vec2 step = vec2(stepH, 0);",
    "  vec2 dir = step;",
    "  for (int i = 0; i < NUMWT; i++)",
    "  {",
    "    c2 = texture2D(inputTexture, gl_TexCoord[0].st + dir);",
    "    c += c2 * (Gauss[i]*WT_NORMALIZE);",
    "    c2 = texture2D(inputTexture, gl_TexCoord[0].st - dir);",
    "    c += c2 * (Gauss[i]*WT_NORMALIZE);",
    "    dir += step;",
    "  }",
    "  gl_FragColor = c * glowFactor;",
    "}",
};

// The kernel of the horizontal pass, stepping along t instead of s: the centre texel plus nine
// taps to each side. The side weights add up to 4.53, so the total is 1 + 2 * 4.53 = 10.06 and
// WT_NORMALIZE is about 0.0994; a uniform image keeps its brightness at glowFactor 1. A change to
// the weights must be made in both arrays and in both sums.
constexpr const char* kBlurVerticalLines[] = {
    kBlurVersionDirective,
    "uniform sampler2D inputTexture;",
    "uniform float glowFactor;",
    "uniform float stepV;",
    "const int NUMWT = 9;",
    "const float Gauss[NUMWT] = float[NUMWT](0.93, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1);",
    "const float WT_NORMALIZE = (1.0/(1.0+2.0*(0.93 + 0.8 + 0.7 + 0.6 + 0.5 + 0.4 + 0.3 + 0.2 + 0.1)));",
    "void main()",
    "{",
    "  vec4 c2;",
    "  vec4 c = texture2D(inputTexture, gl_TexCoord[0].st) * (WT_NORMALIZE);",
    "  vec2 step = vec2(0, stepV);",
    "  vec2 dir = step;",
    "  for (int i = 0; i < NUMWT; i++)",
    "  {",
    "    c2 = texture2D(inputTexture, gl_TexCoord[0].st + dir);",
    "    c += c2 * (Gauss[i]*WT_NORMALIZE);",
    "    c2 = texture2D(inputTexture, gl_TexCoord[0].st - dir);",
    "    c += c2 * (Gauss[i]*WT_NORMALIZE);",
    "    dir += step;",
    "  }",
    "  gl_FragColor = c * glowFactor;",
    "}",
};

// The depth texture holds a depth split over three 8-bit channels, most significant in x; each
// channel is scaled back to its byte and divided by 256, 65536 or 16777216. params carries the
// focus distance, the focus range, the near distance and far / (far - near), in that order. With
// focus 10 and range 4, a pixel at distance 12 gets a blurFactor of 0.5, and one at 14 or beyond
// shows only the blurred image.
constexpr const char* kDepthOfFieldLines[] = {
    "uniform sampler2D inputTexture;",
    "uniform sampler2D blurTexture;",
    "uniform sampler2D depthTexture;",
    "uniform vec4 params;",
    "void main()",
    "{",
    "  vec3 depthTexel = texture2D(depthTexture, gl_TexCoord[0].st).xyz;",
    "  vec4 sceneTexel = texture2D(inputTexture, gl_TexCoord[0].st);",
    "  vec4 blurTexel = texture2D(blurTexture, gl_TexCoord[0].st);",
    "  float depth = (depthTexel.x * 255.0 / 256.0)\t+ (depthTexel.y * 255.0 / 65536.0)\t+ (depthTexel.z * 255.0 / 16777216.0);",
    "  float sceneZ = (-params.z * params.w) / (depth - params.w);",
    "  float blurFactor = clamp(abs(sceneZ - params.x) / params.y, 0.0, 1.0);",
    "  gl_FragColor.xyz\t= mix(sceneTexel, blurTexel, blurFactor).xyz;",
    "  gl_FragColor.a\t= 1.0;",
    "}",
};
// clang-format on

// The tap spacing: the integer divisor as float, the division in double.
float blurStep(int32_t divisor) {
  // The spacing is a fraction of the image, not of a texel: the default 200 gives 0.005, which is
  // 9.6 pixels between taps on an image 1920 wide, and puts the ninth tap 0.045 from the centre.
  return float(1.0 / double(divisor));
}
}  // namespace

// ---- fxPS2Blur ----

void fxPS2Blur::compute() {
  // Comes before the early returns, so they leave the operator marked clean too.
  markClean();
  if (inputs.count() != 1) return;
  inputs[0]->compute();
  RenderOperator* source = renderInput(*this, 0);
  if (source == nullptr) return;  // wrongly wired: nothing drawn, the last result stays

  if (!horizontal.built()) buildProgram(*this, horizontal, kClassName, kBlurHorizontalLines);
  if (!vertical.built()) buildProgram(*this, vertical, kClassName, kBlurVerticalLines);

  // Read only after the input has been computed, since its size and texture belong to that result.
  const Int2 wanted = source->outputSize();
  // Normally finds the intermediate that the previous compute gave back.
  intermediate = renderWorld().targets.acquire(wanted, false);
  beginEffectDraw(*intermediate);
  drawPass(horizontal, "stepH", source->outputTexture(), false);
  resolveTarget(*intermediate);

  renderWorld().targets.match(target, wanted, false);
  beginEffectDraw(*target);
  // The texture name is taken here, as an argument, before drawPass gives the intermediate back.
  drawPass(vertical, "stepV", intermediate->colorTexture.name(), true);
  resolveTarget(*target);
}

// The intermediate is given back once its texture is bound: nothing acquires a target
// before the draw that reads it.
void fxPS2Blur::drawPass(const ShaderProgram& program, const char* stepName, uint32_t sourceTexture,
                         bool releaseIntermediate) {
  gl::glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sourceTexture);
  if (releaseIntermediate) releaseTarget(intermediate);
  useProgram(program);
  setUniform1i(program, "inputTexture", 0);
  setUniform1f(program, "glowFactor", glowFactor.value());
  setUniform1f(program, stepName, blurStep(stepDivisor.value()));
  // Wrap modes belong to the bound texture object, so this changes the source's own texture.
  // Without it, taps past an edge could bring in colour from the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clampWrapMode());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clampWrapMode());
  enablePassTexturing();
  drawFullScreenQuad();
  gl::glUseProgram(0);
  // Closes the beginEffectDraw that compute issued before calling this pass.
  endEffectDraw();
}

// One pass of fxGaussianBlur: the texel itself and `taps` texels to each side along `texel`,
// (stepX, stepY) weighted by a Gaussian of `sigma` texels. The loop's bound is a constant
// (GLSL 1.20).
// clang-format off
constexpr const char* kGaussianBlurLines[] = {
    kBlurVersionDirective,
    "uniform sampler2D inputTexture;",
    "uniform float stepX;",
    "uniform float stepY;",
    "uniform float sigma;",
    "uniform int taps;",
    "uniform float glow;",
    "void main()",
    "{",
    "  vec2 st = gl_TexCoord[0].st;",
    "  vec2 texel = vec2(stepX, stepY);",
    "  vec4 sum = texture2D(inputTexture, st);",
    "  float total = 1.0;",
    "  for (int i = 1; i <= 128; i++)",
    "  {",
    "    if (i > taps) break;",
    "    float w = exp(-float(i * i) / (2.0 * sigma * sigma));",
    "    sum += (texture2D(inputTexture, st + texel * float(i)) + texture2D(inputTexture, st - texel * float(i))) * w;",
    "    total += 2.0 * w;",
    "  }",
    "  gl_FragColor = sum / total * glow;",
    "}",
};
// clang-format on

// ---- DepthOfField ----

std::span<const char* const> DepthOfField::shaderLines() const {
  return kDepthOfFieldLines;
}

void DepthOfField::applyEffect() {
  RenderOperator* sources[2] = {};
  if (!collectSources(sources)) return;
  if (!shaderProgram.built()) buildProgram(*this, shaderProgram, kClassName, kDepthOfFieldLines);

  // The result takes the size of the sharp image. The blurred one may be smaller, since both are
  // sampled with the same normalised coordinates.
  renderWorld().targets.match(target, sources[0]->outputSize(), false);
  bindTarget(*target);
  pushPassAttributes(gl::kAllAttributeBits);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  disablePassLighting();
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  pushEffectMatrices();
  enablePassTexturing();

  // The units must agree with the sampler numbers in setUniforms: 0 sharp colour, 1 sharp depth, 2
  // blurred colour.
  gl::glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sources[0]->outputTexture());
  gl::glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, sources[0]->outputDepthTexture());
  gl::glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, sources[1]->outputTexture());

  // Uniforms go to the program in use, so this has to precede setUniforms.
  useProgram(shaderProgram);
  setUniforms();
  drawFullScreenQuad();
  gl::glUseProgram(0);

  // Counting down leaves unit 0 active at the end.
  for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    gl::glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  popEffectMatrices();
  popPassAttributes();
  resolveTarget(*target);
}

void DepthOfField::setUniforms() {
  setUniform1i(shaderProgram, "inputTexture", 0);
  setUniform1i(shaderProgram, "depthTexture", 1);
  setUniform1i(shaderProgram, "blurTexture", 2);
  const Float2 nf = nearFar.value();
  // Near and far must differ. With near 1 and far 101 this is 1.01, and the shader turns depth 0
  // into distance 1, depth 0.5 into about 1.98 and depth 1 into 101.
  const float farRatio = float(double(nf.y) / (double(nf.y) - double(nf.x)));
  setUniform4f(shaderProgram, "params",
               {focusDistance.value(), focusRange.value(), nf.x, farRatio});
}

// ---- fxResize ----

Int2 fxResize::outputSize() const {
  // Operators that size their targets from this one get the chosen size, not that of the input.
  return {resizeWidth.value(), resizeHeight.value()};
}

void fxResize::applyEffect() {
  RenderOperator* source = renderInput(*this, 0);
  if (source == nullptr) return;

  renderWorld().targets.match(target, {resizeWidth.value(), resizeHeight.value()}, false);
  bindTarget(*target);
  // Blending is left as the caller had it.
  pushPassAttributes(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT |
                     GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
  // No clear colour is set here, so the current one is used.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  disablePassLighting();
  pushEffectMatrices();
  enablePassTexturing();
  // Binds on whichever texture unit is active on entry, as none is selected here.
  glBindTexture(GL_TEXTURE_2D, source->outputTexture());
  drawFullScreenQuad();
  popEffectMatrices();
  popPassAttributes();
  resolveTarget(*target);
}

// ---- fxGaussianBlur ----

void fxGaussianBlur::compute() {
  markClean();
  if (inputs.count() != 1) return;
  inputs[0]->compute();
  RenderOperator* source = renderInput(*this, 0);
  if (source == nullptr) return;  // wrongly wired: nothing drawn, the last result stays
  if (!pass.built()) buildProgram(*this, pass, kClassName, kGaussianBlurLines);

  const Int2 wanted = source->outputSize();
  intermediate = renderWorld().targets.acquire(wanted, false);
  beginEffectDraw(*intermediate);
  // One texel in texture coordinates; the max keeps a zero width from dividing by zero.
  drawPass(pass, source->outputTexture(), 1.0f / float(std::max(1, wanted.x)), 0.0f, false);
  resolveTarget(*intermediate);

  renderWorld().targets.match(target, wanted, false);
  beginEffectDraw(*target);
  drawPass(pass, intermediate->colorTexture.name(), 0.0f, 1.0f / float(std::max(1, wanted.y)),
           true);
  resolveTarget(*target);
}

void fxGaussianBlur::drawPass(const ShaderProgram& program, uint32_t sourceTexture, float stepX,
                              float stepY, bool releaseIntermediate) {
  gl::glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sourceTexture);
  // The flag also marks the second pass, which is how glow is chosen below.
  if (releaseIntermediate) releaseTarget(intermediate);
  const float r = radius.value();
  // A NaN would pass through clamp and make the conversion to int undefined, so any non-finite
  // radius counts as 0, infinity included. A radius of 200 becomes 128, the bound of the shader's
  // loop.
  const float reach = std::isfinite(r) ? std::clamp(r, 0.0f, float(kMaxRadius)) : 0.0f;
  useProgram(program);
  setUniform1i(program, "inputTexture", 0);
  setUniform1f(program, "stepX", stepX);
  setUniform1f(program, "stepY", stepY);
  // Radius 8 gives a sigma of about 2.67 and an outermost weight of exp(-4.5), about 0.011, so the
  // blur fades out without a visible edge. The floor keeps the shader from dividing by zero at
  // radius 0, where taps is 0 and the texel is copied.
  setUniform1f(program, "sigma", std::max(reach / 3.0f, 1e-3f));
  // Rounded up so that a fractional radius keeps its outer tap: 2.5 takes 3 taps to each side.
  setUniform1i(program, "taps", int(std::ceil(reach)));
  // Applied in the second pass only: the result is scaled by glow once.
  setUniform1f(program, "glow", releaseIntermediate ? glow.value() : 1.0f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clampWrapMode());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clampWrapMode());
  enablePassTexturing();
  drawFullScreenQuad();
  gl::glUseProgram(0);
  endEffectDraw();
}

}  // namespace halvik
