/*
 * Emulates fixed-function lighting, texturing, fog and alpha testing with one vertex and one
 * fragment shader. A build compiles both bodies for the current context's dialect and looks up the
 * uniform locations; after that, each use binds the program and uploads a FixedState through those
 * locations. The shaders branch on the uploaded flags and mode numbers, so the uniform names,
 * array sizes and enum values on the C++ side must agree with the shader text.
 */
#include "gpu/fixed_program.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "shading/glsl_dialect.h"

namespace halvik::gpu {

namespace {

// GL's per-vertex lighting (one side, an infinite viewer), with the lights in eye space.
constexpr const char* kVertexBody = R"(
uniform mat4 uModelview;
uniform mat4 uProjection;
uniform mat4 uTextureMatrix;
uniform mat3 uNormalMatrix;
uniform bool uLighting;
uniform bool uNormalize;
uniform int uColorMaterial;  // 0 off, 1 diffuse, 2 ambient and diffuse
uniform vec4 uLightModelAmbient;
uniform bool uLightEnabled[8];
uniform vec4 uLightPosition[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec3 uSpotDirection[8];
uniform vec3 uSpot[8];  // exponent, cosine of the cutoff, cutoff in degrees
uniform vec3 uAttenuation[8];
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialSpecular;
uniform vec4 uMaterialEmission;
uniform float uShininess;

void main() {
  vec4 eye = uModelview * vertexPosition;
  gl_Position = uProjection * eye;
  vTexCoord = uTextureMatrix * vertexUv;
  vFogDistance = abs(eye.z / eye.w);
  if (!uLighting) {
    vColor = vertexColour;
    return;
  }
  vec3 n = uNormalMatrix * vertexNormal;
  if (uNormalize) n = normalize(n);
  vec4 ambient = uColorMaterial == 2 ? vertexColour : uMaterialAmbient;
  vec4 diffuse = uColorMaterial >= 1 ? vertexColour : uMaterialDiffuse;
  vec3 c = uMaterialEmission.rgb + ambient.rgb * uLightModelAmbient.rgb;
  vec3 v = eye.xyz / eye.w;
  for (int i = 0; i < 8; ++i) {
    if (!uLightEnabled[i]) continue;
    vec4 p = uLightPosition[i];
    vec3 l;
    float attenuation = 1.0;
    if (p.w != 0.0) {
      vec3 d = p.xyz / p.w - v;
      float distance = length(d);
      l = d / distance;
      vec3 k = uAttenuation[i];
      attenuation = 1.0 / (k.x + k.y * distance + k.z * distance * distance);
    } else {
      l = normalize(p.xyz);
    }
    if (uSpot[i].z != 180.0) {
      float cosine = dot(-l, normalize(uSpotDirection[i]));
      attenuation *= cosine < uSpot[i].y ? 0.0 : pow(max(cosine, 0.0), uSpot[i].x);
    }
    vec3 term = ambient.rgb * uLightAmbient[i].rgb;
    float nDotL = dot(n, l);
    if (nDotL > 0.0) {
      term += nDotL * diffuse.rgb * uLightDiffuse[i].rgb;
      float nDotH = max(dot(n, normalize(l + vec3(0.0, 0.0, 1.0))), 0.0);
      float shine = uShininess == 0.0 ? 1.0 : pow(nDotH, uShininess);
      term += shine * uMaterialSpecular.rgb * uLightSpecular[i].rgb;
    }
    c += attenuation * term;
  }
  vColor = vec4(clamp(c, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
}
)";

// The order of the steps matters: texturing changes colour and alpha, fog then blends only the
// rgb, and the alpha test sees the textured alpha. The fog factor is the share of the fragment's
// own colour that remains: in linear mode with start 0 and end 1, a distance of 0.25 gives 0.75,
// so a quarter of the result is fog colour. Clamping the factor keeps distances outside the start
// and end from overshooting either colour.
constexpr const char* kFragmentBody = R"(
uniform sampler2D uTexture;
uniform bool uTexturing;
uniform int uTextureEnv;  // 0 modulate, 1 replace, 2 decal, 3 add
uniform bool uFog;
uniform int uFogMode;  // 0 linear, 1 exp, 2 exp2
uniform vec3 uFogParameters;  // density, start, end
uniform vec4 uFogColor;
uniform bool uAlphaTest;
uniform int uAlphaFunc;  // GL_NEVER + n
uniform float uAlphaReference;

bool passes(float a) {
  float r = uAlphaReference;
  if (uAlphaFunc == 0) return false;
  if (uAlphaFunc == 1) return a < r;
  if (uAlphaFunc == 2) return a == r;
  if (uAlphaFunc == 3) return a <= r;
  if (uAlphaFunc == 4) return a > r;
  if (uAlphaFunc == 5) return a != r;
  if (uAlphaFunc == 6) return a >= r;
  return true;
}

void main() {
  vec4 c = vColor;
  if (uTexturing) {
    vec4 t = texture(uTexture, vTexCoord.xy / vTexCoord.w);
    if (uTextureEnv == 0) c *= t;
    else if (uTextureEnv == 1) c = t;
    else if (uTextureEnv == 2) c = vec4(mix(c.rgb, t.rgb, t.a), c.a);
    else c = vec4(clamp(c.rgb + t.rgb, 0.0, 1.0), c.a * t.a);
  }
  if (uFog) {
    float z = vFogDistance;
    float f;
    if (uFogMode == 0) f = (uFogParameters.z - z) / (uFogParameters.z - uFogParameters.y);
    else if (uFogMode == 1) f = exp(-uFogParameters.x * z);
    else f = exp(-(uFogParameters.x * z) * (uFogParameters.x * z));
    c.rgb = mix(uFogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
  }
  if (uAlphaTest && !passes(c.a)) discard;
  fragColor = c;
}
)";

void uniform(GLint at, Float4 v) {
  gl::glUniform4f(at, v.x, v.y, v.z, v.w);
}

// The inverse transpose of the modelview's upper 3x3, which takes normals to eye space.
std::array<float, 9> normalMatrix(const Matrix4& m) {
  // The nine letters read the matrix row by row, so the cofactors below are also laid out by rows.
  const float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  const float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  const float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  const float cofactors[9] = {e * i - f * h,    -(d * i - f * g), d * h - e * g,
                              -(b * i - c * h), a * i - c * g,    -(a * h - b * g),
                              b * f - c * e,    -(a * f - c * d), a * e - b * d};
  const float determinant = a * cofactors[0] + b * cofactors[1] + c * cofactors[2];
  // A singular modelview, such as a scale with a zero factor, yields an all-zero normal matrix
  // instead of a division by zero. For a scale of (2, 1, 1) the diagonal cofactors are 1, 2, 2 and
  // the determinant is 2, so the result's diagonal is 0.5, 1, 1.
  const float scale = determinant != 0 ? 1 / determinant : 0;
  // (M^-1)^T = cofactor matrix / det; stored column-major: column j holds row j's entries.
  std::array<float, 9> n{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Swaps from row order to GL's column order: the cofactor of row 0, column 1 is element 1 of
      // the source and element 3 of the result. This is why the upload in use() asks for no
      // transposition.
      n[size_t(column * 3 + row)] = cofactors[row * 3 + column] * scale;
    }
  }
  return n;
}

}  // namespace

// Clears the old message first, so error() speaks of the latest attempt only. The context must be
// current, since both the dialect and the program come from it.
bool FixedProgram::build() {
  error_.clear();
  const GlslDialect dialect = currentGlslDialect();
  if (dialect == GlslDialect::Compatibility120) {
    error_ = "the fixed-function program is for core and ES contexts";
    return false;
  }
  ShaderInterface interface;
  // Both shader bodies use these names without declaring them: the vertex body writes them and the
  // fragment body reads them. A new varying has to be added here as well as in the bodies.
  interface.varyings = {"vec4 vColor", "vec4 vTexCoord", "float vFogDistance"};
  ProgramBuildError failure;
  // Built in a local object and moved into the member only on success, so a failed attempt leaves
  // program_ and its locations as they were.
  GlslProgram program;
  if (!program.build(shaderSource(dialect, ShaderStage::Vertex, interface, kVertexBody),
                     shaderSource(dialect, ShaderStage::Fragment, interface, kFragmentBody),
                     failure)) {
    error_ = failure.stage + ": " + failure.summary();
    return false;
  }
  program_ = std::move(program);
  auto at = [&](const char* name) { return GLint(program_.location(name)); };
  // The initializers are matched to the fields of Locations by position, not by name. All fields
  // are GLint, so a swapped or misplaced entry would still compile and send values to the wrong
  // uniform.
  at_ = Locations{at("uModelview"),
                  at("uProjection"),
                  at("uTextureMatrix"),
                  at("uNormalMatrix"),
                  at("uLighting"),
                  at("uNormalize"),
                  at("uColorMaterial"),
                  at("uLightModelAmbient"),
                  at("uLightEnabled"),
                  at("uLightPosition"),
                  at("uLightAmbient"),
                  at("uLightDiffuse"),
                  at("uLightSpecular"),
                  at("uSpotDirection"),
                  at("uSpot"),
                  at("uAttenuation"),
                  at("uMaterialAmbient"),
                  at("uMaterialDiffuse"),
                  at("uMaterialSpecular"),
                  at("uMaterialEmission"),
                  at("uShininess"),
                  at("uTexture"),
                  at("uTexturing"),
                  at("uTextureEnv"),
                  at("uFog"),
                  at("uFogMode"),
                  at("uFogParameters"),
                  at("uFogColor"),
                  at("uAlphaTest"),
                  at("uAlphaFunc"),
                  at("uAlphaReference")};
  return true;
}

// Nothing is cached between calls: a change to the state reaches GL only at the next use().
// Without a linked program it returns at once and leaves GL's current program bound.
void FixedProgram::use(const FixedState& s) const {
  if (!program_.linked()) return;
  program_.use();
  gl::glUniformMatrix4fv(at_.modelview, 1, GL_FALSE, s.modelview.m.data());
  gl::glUniformMatrix4fv(at_.projection, 1, GL_FALSE, s.projection.m.data());
  gl::glUniformMatrix4fv(at_.textureMatrix, 1, GL_FALSE, s.texture.m.data());
  // Derived afresh from the modelview on each call, so it cannot lag behind a changed matrix.
  const std::array<float, 9> normals = normalMatrix(s.modelview);
  gl::glUniformMatrix3fv(at_.normalMatrix, 1, GL_FALSE, normals.data());

  gl::glUniform1i(at_.lighting, s.lighting);
  // With lighting off, the vertex shader returns before it reads any of these uniforms, so their
  // old values may stay in place and the packing is skipped.
  if (s.lighting) {
    gl::glUniform1i(at_.normalize, s.normalize);
    gl::glUniform1i(at_.colorMaterial, int(s.colorMaterial));
    uniform(at_.lightModelAmbient, s.lightModelAmbient);
    // GL takes uniform arrays as tightly packed numbers, so the Light structs are spread into one
    // array per property. The shader writes its array size as a literal 8, which must change
    // together with kMaxLights.
    GLint enabled[kMaxLights];
    float position[4 * kMaxLights], ambient[4 * kMaxLights], diffuse[4 * kMaxLights],
        specular[4 * kMaxLights], direction[3 * kMaxLights], spot[3 * kMaxLights],
        attenuation[3 * kMaxLights];
    // Disabled lights are packed too, which keeps index i the same light here and in the shader.
    for (int i = 0; i < kMaxLights; ++i) {
      const Light& l = s.lights[size_t(i)];
      enabled[i] = l.enabled;
      // The two pointer lists run in parallel, so their order must match. Light 2's position, for
      // example, fills elements 8 to 11 of its array.
      const Float4* four[] = {&l.position, &l.ambient, &l.diffuse, &l.specular};
      float* into[] = {position, ambient, diffuse, specular};
      for (int k = 0; k < 4; ++k) {
        into[k][4 * i + 0] = four[k]->x;
        into[k][4 * i + 1] = four[k]->y;
        into[k][4 * i + 2] = four[k]->z;
        into[k][4 * i + 3] = four[k]->w;
      }
      direction[3 * i + 0] = l.spotDirection.x;
      direction[3 * i + 1] = l.spotDirection.y;
      direction[3 * i + 2] = l.spotDirection.z;
      spot[3 * i + 0] = l.spotExponent;
      // The cosine is computed here once per light instead of once per vertex; a cutoff of 60
      // degrees gives 0.5. The cutoff itself is sent as well, because the shader compares it with
      // exactly 180 to skip the spot calculation.
      spot[3 * i + 1] = std::cos(l.spotCutoff * std::numbers::pi_v<float> / 180.0f);
      spot[3 * i + 2] = l.spotCutoff;
      attenuation[3 * i + 0] = l.attenuation.x;
      attenuation[3 * i + 1] = l.attenuation.y;
      attenuation[3 * i + 2] = l.attenuation.z;
    }
    gl::glUniform1iv(at_.lightEnabled, kMaxLights, enabled);
    gl::glUniform4fv(at_.lightPosition, kMaxLights, position);
    gl::glUniform4fv(at_.lightAmbient, kMaxLights, ambient);
    gl::glUniform4fv(at_.lightDiffuse, kMaxLights, diffuse);
    gl::glUniform4fv(at_.lightSpecular, kMaxLights, specular);
    gl::glUniform3fv(at_.spotDirection, kMaxLights, direction);
    gl::glUniform3fv(at_.spot, kMaxLights, spot);
    gl::glUniform3fv(at_.attenuation, kMaxLights, attenuation);
    uniform(at_.materialAmbient, s.material.ambient);
    uniform(at_.materialDiffuse, s.material.diffuse);
    uniform(at_.materialSpecular, s.material.specular);
    uniform(at_.materialEmission, s.material.emission);
    gl::glUniform1f(at_.shininess, s.material.shininess);
  }

  // The sampler reads unit 0; binding a texture there is left to the caller.
  gl::glUniform1i(at_.texture, 0);
  gl::glUniform1i(at_.texturing, s.texturing);
  // The enum's numeric value is what the shader compares, so reordering TextureEnv would change
  // the effect: Decal must stay 2. The same holds for FogMode, ColorMaterial and CompareFunc.
  gl::glUniform1i(at_.textureEnv, int(s.textureEnv));
  gl::glUniform1i(at_.fog, s.fog);
  gl::glUniform1i(at_.fogMode, int(s.fogMode));
  gl::glUniform3f(at_.fogParameters, s.fogDensity, s.fogStart, s.fogEnd);
  uniform(at_.fogColor, s.fogColor);
  gl::glUniform1i(at_.alphaTest, s.alphaTest);
  gl::glUniform1i(at_.alphaFunc, int(s.alphaFunc));
  // Limits the reference to 0 to 1, so 1.5 is compared as 1. A NaN becomes 0, because fmax returns
  // its other argument.
  gl::glUniform1f(at_.alphaReference, std::fmin(std::fmax(s.alphaReference, 0.0f), 1.0f));
  // Vertices without a colour array take the current colour.
  gl::glVertexAttrib4f(kColorInput, s.currentColor.x, s.currentColor.y, s.currentColor.z,
                       s.currentColor.w);
}

}  // namespace halvik::gpu
