// The effect pass: how every GLSL post effect draws a full-screen quad through its own
// fragment shader into its own offscreen target, the building of those shader programs,
// and PostEffect, the base of the effect classes.
//
// Programs have no vertex shader: fixed-function vertex processing feeds gl_TexCoord[0]
// from the quad. A program that fails to build is never made current, so the quad is then
// drawn with plain fixed-function texturing (a one-input effect copies its input).
#pragma once

#include <cstdint>
#include <span>

#include "core/value_types.h"
#include "render/render_operator.h"

namespace halvik {

struct OffscreenTarget;

// A fragment shader and the program holding it; names 0 until built. Deleted with the
// operator that built it (a reloaded project leaves none behind).
struct ShaderProgram {
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  uint32_t shader = 0;
  uint32_t program = 0;
  bool linked = false;

  bool built() const { return shader != 0; }
};

// Builds owner's fragment-only program from source lines passed as separate strings (GL
// joins them with no separator). A failure is reported once per class in a verbose project
// and leaves linked false.
void buildProgram(RenderOperator& owner, ShaderProgram& program, const char* className,
                  std::span<const char* const> lines);

// Makes the program current when it linked; returns whether it did.
bool useProgram(const ShaderProgram& program);

// Uniforms are looked up by name on every draw.
void setUniform1i(const ShaderProgram& program, const char* name, int32_t v);
void setUniform1f(const ShaderProgram& program, const char* name, float v);
void setUniform4f(const ShaderProgram& program, const char* name, Float4 v);

// What the passes share of the two render paths: glPushAttrib and glPopAttrib (on the
// shader path the state it keeps is saved by value), enabling unit 0's texturing (the
// fixed-function path only), and the wrap mode GL_CLAMP, which core and ES contexts lack:
// they take GL_CLAMP_TO_EDGE, so coordinates outside the texture read its edge texels where
// GL_CLAMP reads them half blended with the black border (ES 3.0 has no border to clamp to).
void pushPassAttributes(uint32_t bits);
void popPassAttributes();
void enablePassTexturing();
// glDisable(GL_LIGHTING) on the fixed-function path (the shader path lights only when asked).
void disablePassLighting();
int32_t clampWrapMode();

// Steps shared by the passes: bind the target, push the effect-pass attributes, clear colour and
// depth with the current clear values, lighting and blending off, and identity texture
// and modelview matrices under an ortho(-1, 1, -1, 1) projection.
void beginEffectDraw(OffscreenTarget& target);
// Pops the modelview, texture and projection matrices, then the attributes.
void endEffectDraw();
// The matrix part of those: projection ortho(-1, 1, -1, 1), identity texture and
// modelview, each pushed first; and the pops in the order modelview, texture, projection.
void pushEffectMatrices();
void popEffectMatrices();

// Base of the post effects: compute pulls the inputs and runs applyEffect, every time it
// is called (an effect that is computed redraws).
class PostEffect : public RenderOperator {
 public:
  // markClean; with exactly inputCount() inputs: compute each, then applyEffect.
  void compute() override;
  // The effect pass with this effect's shader, textures and uniforms.
  virtual void applyEffect();

 protected:
  // The inputs the class describes (one without a description).
  int32_t inputCount() const {
    return operatorClass() != nullptr ? int32_t(operatorClass()->inputs.size()) : 1;
  }
  virtual const char* className() const = 0;
  virtual std::span<const char* const> shaderLines() const = 0;
  // Binds the inputs' textures (unit 0 by default: the first input).
  virtual void bindInputTextures(RenderOperator* const* sources);
  virtual void setUniforms() = 0;

  // The first input's size, or the larger width and height of two inputs.
  Int2 wantedSize(RenderOperator* const* sources) const;
  // The inputs as render operators; false when one is missing or of another class.
  bool collectSources(RenderOperator** sources) const;

  ShaderProgram shaderProgram;
};

}  // namespace halvik
