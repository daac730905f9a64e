// fxShader: the author's fragment shader as a post effect (see shader_effects.h).
#include "render/shader_effects.h"

#include <algorithm>

#include "platform/gl.h"
#include "render/effect_pass.h"
#include "render/offscreen_target.h"
#include "render/render_world.h"

namespace halvik {

namespace {

// The corners drawFullScreenQuad sends run from -1 to 1, which are clip coordinates already, so
// the position passes through without any matrix.
constexpr const char* kEffectVertexBody = R"(void main() {
  uv = vertexUv.xy;
  gl_Position = vec4(vertexPosition.xy, 0.0, 1.0);
}
)";

// The index is the input's number and its texture unit alike: compute() binds input i to unit i
// and points sampler i there.
constexpr const char* kInputSamplers[fxShader::kMaxInputs] = {"input0", "input1", "input2",
                                                              "input3"};
constexpr const char* kInputSizes[fxShader::kMaxInputs] = {"inputSize0", "inputSize1", "inputSize2",
                                                           "inputSize3"};

std::string effectVertexSource(GlslDialect dialect) {
  ShaderInterface interface;
  interface.varyings = {"vec2 uv"};
  return shaderSource(dialect, ShaderStage::Vertex, interface, kEffectVertexBody);
}

// The names declared here have to stay the ones compute() sets; the author's values are declared
// by authorUniformDeclarations and set by uploadAuthorUniforms.
ShaderInterface effectFragmentInterface() {
  ShaderInterface interface;
  for (const char* sampler : kInputSamplers)
    interface.uniforms.push_back(std::string("sampler2D ") + sampler);
  for (const char* size : kInputSizes) interface.uniforms.push_back(std::string("vec2 ") + size);
  interface.uniforms.push_back("vec2 resolution");
  interface.uniforms.push_back("float time");
  const std::vector<std::string>& author = authorUniformDeclarations();
  interface.uniforms.insert(interface.uniforms.end(), author.begin(), author.end());
  interface.varyings = {"vec2 uv"};
  return interface;
}

Float2 asFloat2(Int2 v) {
  return Float2{float(v.x), float(v.y)};
}

}  // namespace

// ---- fxShader ----

const GlslProgram* fxShader::program(PrepareError* error) {
  // The entry is kept whether or not it linked, so a failed shader is not built again each frame
  // and its error can still be reported later. source has to be in place before the first call, as
  // nothing here resets built_.
  if (built_ == nullptr) {
    // built_ points into this cache, so the cache is a member and lives as long as the operator.
    if (world() == nullptr && ownPrograms_ == nullptr)
      ownPrograms_ = std::make_unique<ShaderPrograms>();
    ShaderPrograms& programs = world() != nullptr ? world()->part<ShaderPrograms>() : *ownPrograms_;
    dialect_ = currentGlslDialect();
    built_ = &programs.program(
        effectVertexSource(dialect_),
        shaderSource(dialect_, ShaderStage::Fragment, effectFragmentInterface(), source));
  }
  if (built_->program.linked()) return &built_->program;
  if (error != nullptr) *error = prepareErrorOf(built_->error, kSourceItem, source, dialect_);
  return nullptr;
}

bool fxShader::prepareForDrawing(PrepareError& error) {
  return program(&error) != nullptr;
}

Int2 fxShader::outputSize() const {
  if (drawnSize_.x > 0 && drawnSize_.y > 0) return drawnSize_;
  RenderOperator* first = inputs.count() > 0 ? renderInput(*this, 0) : nullptr;
  return first != nullptr ? first->outputSize() : Int2{0, 0};
}

void fxShader::compute() {
  markClean();
  // Inputs beyond kMaxInputs are computed too. Computing an input may itself draw, so this comes
  // before the own target and textures are set up.
  for (Operator* input : inputs) input->compute();
  const GlslProgram* shader = program(nullptr);
  // A shader that does not build draws nothing: the last result stays.
  if (shader == nullptr) return;

  RenderOperator* sources[kMaxInputs] = {};
  const int32_t used = std::min(inputs.count(), kMaxInputs);
  for (int32_t i = 0; i < used; ++i) sources[i] = renderInput(*this, i);
  // The size counts only as a pair: 512 x 0 is treated as unset, and a first input of 640 x 480
  // then gives 640 x 480, not 512 x 480.
  Int2 wanted = targetSize.value();
  if (wanted.x <= 0 || wanted.y <= 0) {
    // When inputs are wired but the first is not a render operator, neither branch applies and the
    // unset size ends the call below, with the last result kept.
    if (sources[0] != nullptr) {
      wanted = sources[0]->outputSize();
    } else if (used == 0) {
      // A full-frame pass: the size of where drawing goes now.
      DestinationState destination;
      // Read before beginEffectDraw, while the caller's destination is still the current one.
      gatherDestination(destination);
      wanted = Int2{destination.viewport[2], destination.viewport[3]};
    }
  }
  if (wanted.x <= 0 || wanted.y <= 0) return;
  drawnSize_ = wanted;

  renderWorld().targets.match(target, wanted, false);
  beginEffectDraw(*target);
  // All four units are set, with texture 0 where there is no source, so a texture left bound by an
  // earlier draw is not sampled.
  for (int32_t i = 0; i < kMaxInputs; ++i) {
    gl::glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, sources[i] != nullptr ? sources[i]->outputTexture() : 0);
  }
  gl::glActiveTexture(GL_TEXTURE0);
  shader->use();
  for (int32_t i = 0; i < kMaxInputs; ++i) {
    shader->set(kInputSamplers[i], i);
    shader->set(kInputSizes[i],
                sources[i] != nullptr ? asFloat2(sources[i]->outputSize()) : Float2{});
  }
  shader->set("resolution", asFloat2(wanted));
  shader->set("time", world() != nullptr ? world()->timeline.currentTime : 0.0f);
  uploadAuthorUniforms(*shader, AuthorUniforms{{&param0, &param1, &param2, &param3},
                                               {&vector0, &vector1},
                                               {&colour0, &colour1}});
  drawFullScreenQuad();

  gl::glUseProgram(0);
  // Counting down leaves unit 0 active for whatever draws next.
  for (int32_t i = kMaxInputs - 1; i >= 0; --i) {
    gl::glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  endEffectDraw();
  resolveTarget(*target);
}

}  // namespace halvik
