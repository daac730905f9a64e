// The surface shaders' interface, vertex stage and uploads (see surface_shading.h).
#include "shading/surface_shading.h"

#include "platform/gl.h"

namespace halvik {

namespace {

// Both stages copy this list, surfaceVertexSource and surfaceFragmentInterface alike, so their
// declarations agree in name and type. A varying added here must also be written in
// kSurfaceVertexBody, or fragments read an undefined value.
constexpr const char* kSurfaceVaryings[] = {"vec3 eyePosition", "vec3 eyeNormal", "vec4 meshColour",
                                            "vec2 uv"};

// The upload functions below find these by name as strings, so a renamed uniform has to change
// there too. The array size 8 is kMaxLights and also the loop bound in lighting().
constexpr const char* kSurfaceUniforms[] = {
    "float time",
    "vec2 resolution",
    "sampler2D surfaceTexture",
    "float surfaceTextured",
    "int lightCount",
    "vec3 lightPosition[8]",
    "vec3 lightAmbient[8]",
    "vec3 lightDiffuse[8]",
    "vec3 lightSpecular[8]",
    "vec3 lightAttenuation[8]",
    "vec3 sceneAmbient",
    "float lit",
    "int fogMode",
    "vec4 fogColour",
    "vec3 fogRange",
    "int shadowLight",
    "sampler2DShadow shadowMap",
    "mat4 shadowMatrix",
    "float shadowRadius",
    "float shadowStrength",
    "float shadowBias",
};

// In the common dialect; the prelude puts them after the declarations.
constexpr const char* kSurfaceHelpers = R"(vec3 surfaceNormal() {
  vec3 n = normalize(eyeNormal);
  return gl_FrontFacing ? n : -n;
}

vec3 normalFromMap(vec3 n, vec3 mapColour, float strength) {
  // A tangent frame from the screen-space change of position and texture coordinates.
  vec3 dp1 = dFdx(eyePosition);
  vec3 dp2 = dFdy(eyePosition);
  vec2 duv1 = dFdx(uv);
  vec2 duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, n);
  vec3 dp1perp = cross(n, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float m = max(dot(t, t), dot(b, b));
  if (m <= 0.0) return n;
  float k = inversesqrt(m);
  vec3 bent = mapColour * 2.0 - 1.0;
  bent.xy *= strength;
  return normalize(mat3(t * k, b * k, n) * bent);
}

const vec2 shadowTaps[12] = vec2[12](
    vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457), vec2(-0.203, 0.621),
    vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767), vec2(0.185, -0.893),
    vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598));

float shadowAt(vec3 p) {
  if (shadowLight < 0) return 1.0;
  vec4 s = shadowMatrix * vec4(p, 1.0);
  if (s.w <= 0.0) return 1.0;
  vec3 c = s.xyz / s.w;
  if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
  float reached = 0.0;
  for (int i = 0; i < 12; ++i) {
    reached += textureShadow(shadowMap, vec3(c.xy + shadowTaps[i] * shadowRadius, c.z - shadowBias));
  }
  return mix(1.0, reached / 12.0, shadowStrength);
}

vec3 lighting(vec3 n, vec3 ambient, vec3 diffuse, vec3 specular, float shininess) {
  vec3 sum = sceneAmbient * ambient;
  vec3 v = normalize(-eyePosition);
  for (int i = 0; i < 8; ++i) {
    if (i >= lightCount) break;
    vec3 toLight = lightPosition[i] - eyePosition;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.000001);
    vec3 a = lightAttenuation[i];
    float attenuation = 1.0 / max(a.x + a.y * d + a.z * d * d, 0.000001);
    vec3 light = lightAmbient[i] * ambient;
    float nl = dot(n, l);
    if (nl > 0.0) {
      float reached = i == shadowLight ? shadowAt(eyePosition) : 1.0;
      float nh = max(dot(n, normalize(l + v)), 0.000001);
      light += reached * (lightDiffuse[i] * diffuse * nl +
                          lightSpecular[i] * specular * pow(nh, max(shininess, 0.0)));
    }
    sum += attenuation * light;
  }
  return sum;
}

vec3 withFog(vec3 colour) {
  if (fogMode == 0) return colour;
  float z = abs(eyePosition.z);
  float f;
  if (fogMode == 1) {
    f = (fogRange.z - z) / (fogRange.z - fogRange.y);
  } else if (fogMode == 2) {
    f = exp(-fogRange.x * z);
  } else {
    f = exp(-(fogRange.x * z) * (fogRange.x * z));
  }
  return mix(fogColour.rgb, colour, clamp(f, 0.0, 1.0));
}
)";

// Lighting needs the point divided by w, while gl_Position takes the undivided eye vector. The
// normal keeps its length here because interpolation would change it anyway; surfaceNormal()
// normalises it per fragment.
constexpr const char* kSurfaceVertexBody = R"(void main() {
  vec4 eye = modelViewMatrix * vertexPosition;
  eyePosition = eye.xyz / eye.w;
  eyeNormal = normalMatrix * vertexNormal;
  meshColour = vertexColour;
  uv = (textureMatrix * vertexUv).xy;
  gl_Position = projectionMatrix * eye;
}
)";

}  // namespace

ShaderInterface surfaceFragmentInterface(const std::vector<std::string>& extraUniforms) {
  ShaderInterface interface;
  interface.uniforms.assign(std::begin(kSurfaceUniforms), std::end(kSurfaceUniforms));
  // The material's uniforms join the engine's in one scope, so an extra one must not reuse a name
  // from kSurfaceUniforms.
  interface.uniforms.insert(interface.uniforms.end(), extraUniforms.begin(), extraUniforms.end());
  interface.varyings.assign(std::begin(kSurfaceVaryings), std::end(kSurfaceVaryings));
  interface.helpers = kSurfaceHelpers;
  return interface;
}

// Declares just the matrices that uploadTransforms fills. The helpers stay out because they use
// gl_FrontFacing and dFdx, which exist only in a fragment stage.
std::string surfaceVertexSource(GlslDialect dialect) {
  ShaderInterface interface;
  interface.uniforms = {"mat4 modelViewMatrix", "mat4 projectionMatrix", "mat3 normalMatrix",
                        "mat4 textureMatrix"};
  interface.varyings.assign(std::begin(kSurfaceVaryings), std::end(kSurfaceVaryings));
  return shaderSource(dialect, ShaderStage::Vertex, interface, kSurfaceVertexBody);
}

void uploadTransforms(const GlslProgram& program, const TransformState& transforms) {
  program.setMatrix4("modelViewMatrix", transforms.modelView.data());
  program.setMatrix4("projectionMatrix", transforms.projection.data());
  program.setMatrix4("textureMatrix", transforms.texture.data());
  // The inverse transpose keeps normals perpendicular under uneven scale. Scaled by (2, 1, 1), the
  // tangent (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1, 0): their dot
  // product is still 0.
  program.setMatrix3("normalMatrix", transforms.normal.data());
}

void uploadLights(const GlslProgram& program, const LightState& lights) {
  program.set("lit", lights.lighting ? 1.0f : 0.0f);
  // With lighting off the count goes up as 0 whatever the record holds, so the loop in lighting()
  // stops at once and only the sceneAmbient term is left.
  program.set("lightCount", lights.lighting ? lights.count : 0);
  program.set("sceneAmbient", lights.sceneAmbient);
  if (lights.count == 0) return;
  // Only the first count elements are sent, and count must not pass kMaxLights. With 3 lights,
  // elements 3 to 7 keep their earlier values, which lighting() doesn't read because it breaks at
  // i = 3.
  program.setVectors3("lightPosition", lights.position.data(), lights.count);
  program.setVectors3("lightAmbient", lights.ambient.data(), lights.count);
  program.setVectors3("lightDiffuse", lights.diffuse.data(), lights.count);
  program.setVectors3("lightSpecular", lights.specular.data(), lights.count);
  program.setVectors3("lightAttenuation", lights.attenuation.data(), lights.count);
}

void uploadFog(const GlslProgram& program, const FogState& fog) {
  // Sent before the early return, since a program keeps its uniforms between draws and would
  // otherwise go on using the last fog.
  program.set("fogMode", fog.mode);
  if (fog.mode == 0) return;
  program.set("fogColour", fog.colour);
  // withFog() reads x as density, y as start and z as end. Linear fog from 10 to 30 at depth 15
  // gives (30 - 15) / (30 - 10) = 0.75: three quarters surface colour, one quarter fog.
  program.set("fogRange", Float3{fog.density, fog.start, fog.end});
}

void uploadShadow(const GlslProgram& program, const ShadowMapView* shadow) {
  // Set even without a map: a sampler left at its default unit 0 would share it with
  // surfaceTexture, a sampler of another kind.
  program.set("shadowMap", kShadowMapUnit);
  if (shadow == nullptr || shadow->depthTexture == 0) {
    // No light has index -1, and shadowAt() returns 1 for it before touching the map, so the
    // remaining shadow uniforms can stay stale.
    program.set("shadowLight", -1);
    return;
  }
  gl::glActiveTexture(GLenum(GL_TEXTURE0 + kShadowMapUnit));
  glBindTexture(GL_TEXTURE_2D, shadow->depthTexture);
  // Later texture calls that expect unit 0 would otherwise replace the shadow map's binding.
  gl::glActiveTexture(GL_TEXTURE0);
  // lighting() compares this with its loop index, so it must count lights in the same order as the
  // LightState uploaded.
  program.set("shadowLight", shadow->light);
  program.setMatrix4("shadowMatrix", shadow->matrix.data());
  program.set("shadowRadius", shadow->radius);
  // Blends towards full light: if half the taps are lit, strength 0.5 gives mix(1, 0.5, 0.5) =
  // 0.75.
  program.set("shadowStrength", shadow->strength);
  program.set("shadowBias", shadow->bias);
}

void uploadFrame(const GlslProgram& program, float time, Float2 resolution) {
  program.set("time", time);
  program.set("resolution", resolution);
  // A sampler uniform holds a unit number, not a texture name; binding the texture is left to
  // others.
  program.set("surfaceTexture", kSurfaceTextureUnit);
}

PrepareError prepareErrorOf(const ProgramBuildError& error, size_t item, std::string_view body,
                            GlslDialect dialect) {
  PrepareError out;
  out.payloadItem = item;
  // Checked first because front() on an empty vector is undefined.
  if (error.diagnostics.empty()) {
    out.message = error.stage + " failed (the driver gave no message)";
    return out;
  }
  const ShaderDiagnostic& first = error.diagnostics.front();
  // Only the fragment stage is the author's text; the others are named.
  if (error.stage == "fragment shader") {
    out.line = first.line;
    // body and dialect must be those the failed program was compiled from, as a collapsed column
    // is mapped back through that text and that dialect's prelude macros.
    out.column = first.spacesCollapsed ? columnInText(body, first.line, first.column,
                                                      preludeMacros(dialect, ShaderStage::Fragment))
                                       : first.column;
    out.message = first.message;
  } else {
    // line and column keep their defaults, since a position in another stage would point at
    // nothing in the author's body.
    out.message = error.stage + ": " + first.message;
  }
  if (error.diagnostics.size() > 1) {
    out.message += " (and " + std::to_string(error.diagnostics.size() - 1) + " more)";
  }
  return out;
}

// The reference outlives later insertions, because the map owns entries through unique_ptr and
// nothing here erases them. A failed build returns an entry as well, so callers must look at its
// error.
const ShaderPrograms::Entry& ShaderPrograms::program(const std::string& vertexSource,
                                                     const std::string& fragmentSource) {
  std::string key = vertexSource;
  // The separator keeps pairs apart: without it "ab" + "c" and "a" + "bc" would share one key.
  key += '\0';
  key += fragmentSource;
  auto at = entries_.find(key);
  if (at == entries_.end()) {
    auto entry = std::make_unique<Entry>();
    entry->program.build(vertexSource, fragmentSource, entry->error);
    at = entries_.emplace(std::move(key), std::move(entry)).first;
  }
  return *at->second;
}

}  // namespace halvik
