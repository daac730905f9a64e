// The colour and distortion effects: shader sources, texture units and uniforms. Each
// source line is its own string, passed to GL without line breaks.
#include "render/color_effects.h"

#include "platform/gl.h"

namespace halvik {

namespace {
// clang-format off
constexpr const char* kContrastLines[] = {
    "uniform sampler2D inputTexture;",
    "uniform vec4 factor;",
    "uniform vec4 offset;",
    "void main()",
    "{",
    "  vec4 inputColor = texture2D(inputTexture, gl_TexCoord[0].st);",
    "  gl_FragColor = vec4(inputColor.r * factor.r + offset.r, inputColor.g * factor.g + offset.g, inputColor.b * factor.b + offset.b, inputColor.a * factor.a + offset.a);",
    "}",
};

constexpr const char* kChannelMixerLines[] = {
    "uniform sampler2D inputTexture;",
    "uniform vec4 mulR;",
    "uniform vec4 mulG;",
    "uniform vec4 mulB;",
    "uniform vec4 mulA;",
    "uniform vec4 add;",
    "void main()",
    "{",
    "  vec4 col = texture2D(inputTexture, gl_TexCoord[0].st);",
    "  float r = dot(col, mulR) + add.r;",
    "  float g = dot(col, mulG) + add.g;",
    "  float b = dot(col, mulB) + add.b;",
    "  float a = dot(col, mulA) + add.a;",
    "  gl_FragColor = vec4(r, g, b, a);",
    "}",
};

// Two 3x3 kernels are summed over nine samples: mx is the right column minus the left, my the row
// at lower t minus the row at higher t, each weighted 1, 2, 1. The magnitude is abs(mx) + abs(my),
// with no square root. A vertical edge from 0 on the left and centre to 1 on the right gives mx =
// 4 and my = 0, a flat area gives 0. Alpha is forced to 1 because the sums run over alpha too and
// would make flat areas transparent.
constexpr const char* kSobelLines[] = {
    "uniform sampler2D inputTexture;",
    "uniform vec4 params;",
    "void main()",
    "{",
    "  float intens = params[0];",
    "  float rx = params[1];",
    "  vec4 t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(-rx,-rx));",
    "  vec4 mx = t1 * -1.0;",
    "  vec4 my = t1 * +1.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(0.0,-rx));",
    "  mx += t1 * 0.0;",
    "  my += t1 * +2.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(+rx,-rx));",
    "  mx += t1 * +1.0;",
    "  my += t1 * +1.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(-rx,0.0));",
    "  mx += t1 * -2.0;",
    "  my += t1 * 0.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(0.0,0.0));",
    "  mx += t1 * 0.0;",
    "  my += t1 * 0.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(+rx,0.0));",
    "  mx += t1 * +2.0;",
    "  my += t1 * 0.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(-rx,rx));",
    "  mx += t1 * -1.0;",
    "  my += t1 * -1.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(0.0,rx));",
    "  mx += t1 * 0.0;",
    "  my += t1 * -2.0;",
    "  t1 = texture2D(inputTexture, gl_TexCoord[0].st + vec2(+rx,rx));",
    "  mx += t1 * +1.0;",
    "  my += t1 * -1.0;",
    "  gl_FragColor = (abs(mx) + abs(my)) * intens;",
    "  gl_FragColor.w = 1.0;",
    "}",
};

// The map's red gives a length and its green an angle; the image is then read at the fragment's
// coordinate plus (dist * sin, dist * cos). Angle 0 therefore points along +t, not +s.
constexpr const char* kDisplaceLines[] = {
    "uniform sampler2D inputTexture1;",
    "uniform sampler2D inputTexture2;",
    "uniform vec4 params1;",
    "uniform vec4 params2;",
    "void main()",
    "{",
    "  float wp = params1[0];",
    "  float hp = params1[1];",
    "  float distOfs = params1[2];",
    "  float angOfs = params1[3];",
    "  vec4 t1 = texture2D(inputTexture2, gl_TexCoord[0].st);",
    "  float dist = t1.x * wp + distOfs;",
    "  float ang  = t1.y * hp + angOfs;",
    "  t1.z = dist * sin(ang);",
    "  t1.w = dist * cos(ang);",
    "  gl_FragColor = texture2D(inputTexture1, gl_TexCoord[0].st + t1.zw);",
    "}",
};

// The map is read at a fixed column per channel but at the fragment's own t, so a whole row shares
// one shift per channel. A map value of 0.5 means no shift; red 0.75 with scale 0.2 reads the
// image (0.75 - 0.5) * 0.2 = 0.05 further along s.
constexpr const char* kDistortLines[] = {
    "uniform sampler2D inputTexture1;",
    "uniform sampler2D inputTexture2;",
    "uniform vec4 params1;",
    "uniform vec4 params2;",
    "void main()",
    "{",
    "  vec2 posR = vec2(params1.x, gl_TexCoord[0].y);",
    "  vec2 posG = vec2(params1.y, gl_TexCoord[0].y);",
    "  vec2 posB = vec2(params1.z, gl_TexCoord[0].y);",
    "  vec2 posA = vec2(params1.w, gl_TexCoord[0].y);",
    "  float  scalR = params2.x;",
    "  float  scalG = params2.y;",
    "  float  scalB = params2.z;",
    "  float  scalA = params2.w;",
    "  float  sampR = (texture2D(inputTexture2, posR).x - 0.5) * scalR;",
    "  float  sampG = (texture2D(inputTexture2, posG).y - 0.5) * scalG;",
    "  float  sampB = (texture2D(inputTexture2, posB).z - 0.5) * scalB;",
    "  float  sampA = (texture2D(inputTexture2, posA).w - 0.5) * scalA;",
    "  vec2 coordR = vec2(sampR + gl_TexCoord[0].x, gl_TexCoord[0].y);",
    "  vec2 coordG = vec2(sampG + gl_TexCoord[0].x, gl_TexCoord[0].y);",
    "  vec2 coordB = vec2(sampB + gl_TexCoord[0].x, gl_TexCoord[0].y);",
    "  vec2 coordA = vec2(sampA + gl_TexCoord[0].x, gl_TexCoord[0].y);",
    "  float  colR = texture2D(inputTexture1, coordR).x;",
    "  float  colG = texture2D(inputTexture1, coordG).y;",
    "  float  colB = texture2D(inputTexture1, coordB).z;",
    "  float  colA = texture2D(inputTexture1, coordA).w;",
    "  gl_FragColor = vec4(colR,colG,colB,colA);",
    "}",
};
// clang-format on

void setInputWrap(GLint wrap) {
  // Wrap modes belong to the texture object bound on the active unit, not to the unit, so the bind
  // has to come first.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Unit 0 the image, unit 1 the map, both with the given wrap; unit 1 stays active.
void bindImageAndMap(RenderOperator* const* sources, GLint wrap) {
  // Both entries of sources must be filled; applyEffect gets here only after collectSources has
  // succeeded.
  gl::glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sources[0]->outputTexture());
  setInputWrap(wrap);
  gl::glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, sources[1]->outputTexture());
  setInputWrap(wrap);
}
}  // namespace

// ---- ChannelMixer ----

std::span<const char* const> ChannelMixer::shaderLines() const {
  // The span views a constant array of static storage, so the caller owns nothing and it stays
  // valid.
  return kChannelMixerLines;
}

// Runs after useProgram, since glUniform calls write to the program in use. If linking failed, the
// setters do nothing.
void ChannelMixer::setUniforms() {
  // A sampler uniform takes the unit's index, not a texture name: 0 matches the GL_TEXTURE0 that
  // PostEffect::bindInputTextures selects.
  setUniform1i(shaderProgram, "inputTexture", 0);
  setUniform4f(shaderProgram, "mulR", mulR.value());
  setUniform4f(shaderProgram, "mulG", mulG.value());
  setUniform4f(shaderProgram, "mulB", mulB.value());
  setUniform4f(shaderProgram, "mulA", mulA.value());
  setUniform4f(shaderProgram, "add", add.value());
}

// ---- fxContrast ----

std::span<const char* const> fxContrast::shaderLines() const {
  return kContrastLines;
}

void fxContrast::setUniforms() {
  setUniform1i(shaderProgram, "inputTexture", 0);
  // Scaling comes before the offset, so factor 2 with offset -0.5 keeps 0.5 in place and takes
  // 0.75 to 1.0.
  setUniform4f(shaderProgram, "factor", factor.value());
  setUniform4f(shaderProgram, "offset", offset.value());
}

// ---- fxDetectEdgesSobel ----

std::span<const char* const> fxDetectEdgesSobel::shaderLines() const {
  return kSobelLines;
}

void fxDetectEdgesSobel::setUniforms() {
  setUniform1i(shaderProgram, "inputTexture", 0);
  // The default radius 1 becomes 0.01 in texture coordinates for both axes: on a 1024x512 input
  // that is 10.24 texels across but 5.12 down.
  const float r = float(double(radius.value()) / 100.0);
  setUniform4f(shaderProgram, "params", {intensity.value(), r, 0.0f, 0.0f});
}

// ---- fxDisplace2D ----

std::span<const char* const> fxDisplace2D::shaderLines() const {
  return kDisplaceLines;
}

void fxDisplace2D::bindInputTextures(RenderOperator* const* sources) {
  // With repeat, a displaced coordinate past one edge reads from the opposite one. The choice
  // applies to the map as well as the image.
  bindImageAndMap(sources, clampInputs.value() != 0 ? clampWrapMode() : GL_REPEAT);
}

void fxDisplace2D::setUniforms() {
  setUniform1i(shaderProgram, "inputTexture1", 0);
  setUniform1i(shaderProgram, "inputTexture2", 1);
  const Float2 d = distance.value();
  const Float2 a = angle.value();
  const Float2 aux = auxiliary.value();
  // The two factors come first, then the two offsets, so distance and angle are interleaved.
  // Distance (10, 5) gives 0.1 and 0.05, and a map red of 0.5 then yields a length of 0.5 * 0.1 +
  // 0.05 = 0.1. Angles go in undivided, as sin and cos take radians.
  setUniform4f(shaderProgram, "params1",
               {float(double(d.x) / 100.0), a.x, float(double(d.y) / 100.0), a.y});
  setUniform4f(shaderProgram, "params2",
               {float(double(aux.x) / 50.0), float(double(aux.y) / 100.0), 0.0f, 0.0f});
}

// ---- fxDistortRGB ----

std::span<const char* const> fxDistortRGB::shaderLines() const {
  return kDistortLines;
}

void fxDistortRGB::bindInputTextures(RenderOperator* const* sources) {
  // Clamping keeps a shifted channel from picking up colour from the opposite side of the image.
  bindImageAndMap(sources, clampWrapMode());
}

void fxDistortRGB::setUniforms() {
  setUniform1i(shaderProgram, "inputTexture1", 0);
  setUniform1i(shaderProgram, "inputTexture2", 1);
  // Both vectors go in unscaled: a sample position of 0.25 is already the texture coordinate a
  // quarter of the way across the map.
  setUniform4f(shaderProgram, "params1", samplePositions.value());
  setUniform4f(shaderProgram, "params2", channelScales.value());
}

}  // namespace halvik
