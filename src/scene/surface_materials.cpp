// LitMaterial and ShaderMaterial: surfaces drawn through shaders (see surface_materials.h).
#include "scene/surface_materials.h"

#include "graph/texture_source.h"
#include "platform/gl.h"

namespace halvik {

namespace {

// With lit at 0 the colour is diffuse times base alone, without emission or ambient. The texel
// multiplies the lit sum, highlights included, and fog is mixed in last so that the texture does
// not tint it. Alpha is the product of the material's, the vertex colour's and the texel's: 0.5 *
// 1 * 0.5 gives 0.25.
constexpr const char* kLitBody = R"(void main() {
  vec3 n = surfaceNormal();
  if (normalMapped > 0.5) n = normalFromMap(n, texture(normalMap, uv).rgb, normalStrength);
  vec4 base = mix(vec4(1.0), meshColour, useVertexColours);
  vec4 texel = surfaceTextured > 0.5 ? texture(surfaceTexture, uv) : vec4(1.0);
  vec3 diffuse = materialDiffuse.rgb * base.rgb;
  vec3 c = diffuse;
  if (lit > 0.5) {
    c = materialEmission.rgb +
        lighting(n, materialAmbient.rgb * base.rgb, diffuse, materialSpecular.rgb, shininess);
  }
  fragColor = vec4(withFog(c * texel.rgb), materialDiffuse.a * base.a * texel.a);
}
)";

// One table serves both the declarations in fragmentUniforms and the uploads in uploadMaterial, so
// the names cannot drift apart.
constexpr const char* kTextureSamplers[ShaderMaterial::kMaxTextures] = {"input0", "input1",
                                                                        "input2"};

// Maps bytes 0 .. 255 to 0 .. 1: 255 gives exactly 1, 128 about 0.502.
Float4 colourOf(Color c) {
  return Float4{float(c.r / 255.0), float(c.g / 255.0), float(c.b / 255.0), float(c.a / 255.0)};
}

// Leaves unit 0 active, because later glBindTexture and glEnable calls act on whichever unit is
// active.
void bindOnUnit(int32_t unit, uint32_t texture) {
  gl::glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture);
  gl::glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// ---- SurfaceMaterial ----

const GlslProgram* SurfaceMaterial::program(PrepareError* error) {
  // Built once, on the first call. A failed build is kept as well, so later calls return null
  // without compiling again, yet can still fill in the error.
  if (built_ == nullptr) {
    if (world() == nullptr && ownPrograms_ == nullptr) {
      ownPrograms_ = std::make_unique<ShaderPrograms>();
    }
    ShaderPrograms& programs = world() != nullptr ? world()->part<ShaderPrograms>() : *ownPrograms_;
    dialect_ = currentGlslDialect();
    built_ = &programs.program(
        surfaceVertexSource(dialect_),
        shaderSource(dialect_, ShaderStage::Fragment, surfaceFragmentInterface(fragmentUniforms()),
                     fragmentBody()));
  }
  // The pointer leads into the program entry, which ShaderPrograms owns; this class never frees
  // it.
  if (built_->program.linked()) return &built_->program;
  if (error != nullptr) {
    const size_t item = bodyItem();
    *error = prepareErrorOf(built_->error, item == SIZE_MAX ? 0 : item, fragmentBody(), dialect_);
    if (item == SIZE_MAX) {
      // The engine's own shader: a fault of this context, not of the project's text.
      error->line = 0;
      error->column = 0;
      error->message = std::string("the lighting shader does not build on this GL (") +
                       dialectName(dialect_) + "): " + error->message;
    }
  }
  return nullptr;
}

bool SurfaceMaterial::prepareForDrawing(PrepareError& error) {
  return program(&error) != nullptr;
}

void SurfaceMaterial::compute() {
  markClean();
  for (Operator* input : inputs) pull(input);
}

// i counts all inputs, so 0 is the scene and textures start at 1. An input that is no
// TextureSource counts as none.
uint32_t SurfaceMaterial::inputTexture(int32_t i) const {
  if (i >= inputs.count()) return 0;
  const auto* source = dynamic_cast<const TextureSource*>(inputs[i]);
  return source != nullptr ? source->outputTexture() : 0;
}

void SurfaceMaterial::render(RenderContext& context) {
  if (inputs.count() == 0) return;
  // Brings the texture inputs up to date before uploadMaterial asks for their textures.
  for (Operator* input : inputs) pull(input);
  SceneOperator* scene = child(0);
  if (scene == nullptr) return;
  // Build errors are dropped here; prepareForDrawing is the call that reports them.
  const GlslProgram* shader = context.pass == RenderContext::drawPass ? program(nullptr) : nullptr;
  if (shader == nullptr) {
    scene->render(context);
    return;
  }
  glPushAttrib(gl::kAllAttributeBits);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // The attribute stacks do not cover the current program, so it is saved and put back by hand.
  GLint outerProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &outerProgram);
  // The meshes' texture coordinates reach the shader whether or not a texture is bound.
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Mode 0 leaves the surrounding blend state as it is; it does not switch blending off.
  if (blendingMode() != 0) {
    glBlendFunc(GLenum(blendFactorSource()), GLenum(blendFactorDestination()));
    glEnable(GL_BLEND);
  }
  DestinationState destination;
  gatherDestination(destination);
  // Must come before the uploads: uniforms are set on the program in use.
  shader->use();
  uploadFrame(*shader, world() != nullptr ? world()->timeline.currentTime : 0.0f,
              Float2{float(destination.viewport[2]), float(destination.viewport[3])});
  uploadShadow(*shader, context.shadow);
  uploadMaterial(*shader);

  // Saved and restored because materials can nest: an inner one takes over for its own subtree,
  // then the outer one carries on.
  SurfaceDraw* outer = context.surface;
  const GlslProgram* outerDrawing = drawing_;
  context.surface = this;
  drawing_ = shader;
  // What is drawn without a mesh of its own (an Instancer's bodies) takes the state here.
  beforeDraw(context);
  scene->render(context);
  context.surface = outer;
  drawing_ = outerDrawing;

  gl::glUseProgram(GLuint(outerProgram));
  glPopClientAttrib();
  glPopAttrib();
}

void SurfaceMaterial::beforeDraw(const RenderContext& /*context*/) {
  // drawing_ is set only while render draws the scene, so a call at another time does nothing.
  if (drawing_ == nullptr) return;
  // Everything that a node between this material and the mesh may have changed.
  TransformState transforms;
  gatherTransforms(transforms);
  uploadTransforms(*drawing_, transforms);
  LightState lights;
  gatherLights(lights);
  uploadLights(*drawing_, lights);
  FogState fog;
  gatherFog(fog);
  uploadFog(*drawing_, fog);
  SurfaceTextureState texture;
  gatherSurfaceTexture(texture);
  drawing_->set("surfaceTextured", texture.texture != 0 ? 1.0f : 0.0f);
}

// ---- LitMaterial ----

const std::string& LitMaterial::fragmentBody() const {
  // Static because the caller gets a reference, which must outlive the call.
  static const std::string body = kLitBody;  // immutable
  return body;
}

// These names and types must agree with kLitBody and with the names set in uploadMaterial.
std::vector<std::string> LitMaterial::fragmentUniforms() const {
  return {"vec4 materialAmbient",  "vec4 materialDiffuse", "vec4 materialSpecular",
          "vec4 materialEmission", "float shininess",      "float useVertexColours",
          "sampler2D normalMap",   "float normalMapped",   "float normalStrength"};
}

void LitMaterial::uploadMaterial(const GlslProgram& program) {
  program.set("materialAmbient", colourOf(ambient.value()));
  program.set("materialDiffuse", colourOf(diffuse.value()));
  program.set("materialSpecular", colourOf(specular.value()));
  program.set("materialEmission", colourOf(emission.value()));
  program.set("shininess", shininess.value());
  program.set("useVertexColours", vertexColours.value() != 0 ? 1.0f : 0.0f);
  // Without a map this is 0: normalMapped then keeps the shader from using the sampler, and
  // binding 0 clears the unit of any earlier texture.
  const uint32_t map = inputTexture(1);
  program.set("normalMap", kNormalMapUnit);
  program.set("normalMapped", map != 0 ? 1.0f : 0.0f);
  program.set("normalStrength", normalStrength.value());
  bindOnUnit(kNormalMapUnit, map);
}

// ---- ShaderMaterial ----

std::vector<std::string> ShaderMaterial::fragmentUniforms() const {
  std::vector<std::string> uniforms;
  // All samplers are declared, connected or not, so a source that names input2 compiles without
  // that input.
  for (const char* sampler : kTextureSamplers)
    uniforms.push_back(std::string("sampler2D ") + sampler);
  const std::vector<std::string>& author = authorUniformDeclarations();
  uniforms.insert(uniforms.end(), author.begin(), author.end());
  return uniforms;
}

void ShaderMaterial::uploadMaterial(const GlslProgram& program) {
  // Input 0 is the scene, hence the shift by one: sampler input2 (i = 2) reads inputs[3] on unit
  // kFirstInputUnit + 2.
  for (int32_t i = 0; i < kMaxTextures; ++i) {
    program.set(kTextureSamplers[i], kFirstInputUnit + i);
    bindOnUnit(kFirstInputUnit + i, inputTexture(i + 1));
  }
  uploadAuthorUniforms(program, AuthorUniforms{{&param0, &param1, &param2, &param3},
                                               {&vector0, &vector1},
                                               {&colour0, &colour1}});
}

}  // namespace halvik
