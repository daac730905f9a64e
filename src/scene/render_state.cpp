// DrawStyle, Fog, Material, PointLight, SetTexture, TextureMap and ZBuffer.
#include "scene/render_state.h"

#include <array>

#include "graph/texture_source.h"
#include "platform/gl.h"

namespace halvik {

namespace {

// A colour as GL takes it: each byte / 255, formed in double and rounded to float.
std::array<float, 4> glColour(Color c) {
  return {float(c.r / 255.0), float(c.g / 255.0), float(c.b / 255.0), float(c.a / 255.0)};
}

void computeDirtyInputs(Operator& op) {
  for (Operator* input : op.inputs) pull(input);
}

// Computes input i if dirty and renders it when it is a scene.
void renderInput(const SceneOperator& op, int32_t i, RenderContext& context) {
  pull(op.inputs[i]);
  if (SceneOperator* scene = op.child(i)) scene->render(context);
}

// Renders each input in turn. In the draw pass every attribute is pushed, setState sets this
// operator's state, the input draws and the attributes are popped again, so each input starts
// from the state the operator found; other passes just pass rendering on.
template <class SetState>
void renderInputsUnderState(SceneOperator& op, RenderContext& context, SetState&& setState) {
  for (int32_t i = 0; i < op.inputs.count(); ++i) {
    if (context.pass != RenderContext::drawPass) {
      renderInput(op, i, context);
      continue;
    }
    pull(op.inputs[i]);
    glPushAttrib(gl::kAllAttributeBits);
    setState();
    if (SceneOperator* scene = op.child(i)) scene->render(context);
    glPopAttrib();
  }
}

// The GL texture of the texture input (input 1), 0 while there is none or the input offers no
// texture.
GLuint sourceTexture(const SceneOperator& op) {
  const auto* source = dynamic_cast<const TextureSource*>(op.inputs[1]);
  return source != nullptr ? GLuint(source->outputTexture()) : 0;
}

// Renders input 0 with the texture input's texture: bound on unit 0 with texturing on between
// setUp and finish, all of it under a pushed texture attribute group. Without a texture (or
// outside the draw pass) input 0 is rendered as it is.
template <class SetUp, class Finish>
void renderTextured(SceneOperator& op, RenderContext& context, SetUp&& setUp, Finish&& finish) {
  SceneOperator* scene = op.child(0);
  const GLuint texture = context.pass == RenderContext::drawPass ? sourceTexture(op) : 0;
  if (texture == 0) {
    if (scene != nullptr) scene->render(context);
    return;
  }
  glPushAttrib(GL_TEXTURE_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  setUp();
  if (scene != nullptr) scene->render(context);
  finish();
  glPopAttrib();
}

// Texture coordinate generation as the map's parameters set it, for S, T, R and Q.
void setUpCoordinateGeneration(TextureMap& map) {
  struct Coordinate {
    GLenum coord;
    GLenum enable;
    IntOperator& generate;
    IntOperator& mode;
    Vector4FloatOperator& objectPlane;
    Vector4FloatOperator& eyePlane;
  };
  const Coordinate coordinates[] = {
      {GL_S, GL_TEXTURE_GEN_S, map.generateS, map.modeS, map.objectPlaneS, map.eyePlaneS},
      {GL_T, GL_TEXTURE_GEN_T, map.generateT, map.modeT, map.objectPlaneT, map.eyePlaneT},
      {GL_R, GL_TEXTURE_GEN_R, map.generateR, map.modeR, map.objectPlaneR, map.eyePlaneR},
      {GL_Q, GL_TEXTURE_GEN_Q, map.generateQ, map.modeQ, map.objectPlaneQ, map.eyePlaneQ},
  };
  for (const Coordinate& c : coordinates) {
    if (c.generate.value() != 1) {
      glDisable(c.enable);
      continue;
    }
    glEnable(c.enable);
    glTexGeni(c.coord, GL_TEXTURE_GEN_MODE, c.mode.value());
    const Float4 object = c.objectPlane.value();
    const float objectPlane[4] = {object.x, object.y, object.z, object.w};
    glTexGenfv(c.coord, GL_OBJECT_PLANE, objectPlane);
    const Float4 eye = c.eyePlane.value();
    const float eyePlane[4] = {eye.x, eye.y, eye.z, eye.w};
    glTexGenfv(c.coord, GL_EYE_PLANE, eyePlane);
  }
}

}  // namespace

// ---- DrawStyle ----

void DrawStyle::compute() {
  markClean();
  computeDirtyInputs(*this);
}

void DrawStyle::render(RenderContext& context) {
  renderInputsUnderState(*this, context, [this] {
    const int32_t cull = cullMode.value();
    const int32_t polygon = polygonMode.value();
    const GLenum fill = polygon == 0 ? GL_POINT : polygon == 1 ? GL_LINE : GL_FILL;
    const GLenum face = cull == 1 ? GL_BACK : cull == 2 ? GL_FRONT_AND_BACK : GL_FRONT;
    glPolygonMode(face, fill);
    glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
    if (cull == 2) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    if (alphaTest.value() != 0) {
      glEnable(GL_ALPHA_TEST);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
    glAlphaFunc(GLenum(alphaFunction.value()), alphaReference.value());
  });
}

// ---- Fog ----

void Fog::compute() {
  markClean();
  computeDirtyInputs(*this);
}

void Fog::render(RenderContext& context) {
  if (inputs.count() == 0) return;
  const bool draw = context.pass == RenderContext::drawPass;
  if (draw) {
    glPushAttrib(GL_FOG_BIT | GL_ENABLE_BIT | GL_HINT_BIT);
    glEnable(GL_FOG);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogi(GL_FOG_MODE, fogMode.value());
    const std::array<float, 4> colour = glColour(fogColour.value());
    glFogfv(GL_FOG_COLOR, colour.data());
    glFogf(GL_FOG_DENSITY, density.value());
    glFogf(GL_FOG_START, start.value());
    glFogf(GL_FOG_END, end.value());
  }
  for (int32_t i = 0; i < inputs.count(); ++i) renderInput(*this, i, context);
  if (draw) glPopAttrib();
}

// ---- Material ----

void Material::compute() {
  markClean();
  computeDirtyInputs(*this);
}

void Material::render(RenderContext& context) {
  renderInputsUnderState(*this, context, [this] {
    glMaterialfv(GL_FRONT, GL_AMBIENT, glColour(ambient.value()).data());
    glMaterialfv(GL_FRONT, GL_DIFFUSE, glColour(diffuse.value()).data());
    glMaterialfv(GL_FRONT, GL_SPECULAR, glColour(specular.value()).data());
    glMaterialfv(GL_FRONT, GL_EMISSION, glColour(emission.value()).data());
    glMaterialf(GL_FRONT, GL_SHININESS, shininess.value());
    if (blending.value() != 0) {
      glBlendFunc(GLenum(blendSource.value()), GLenum(blendDestination.value()));
      glEnable(GL_BLEND);
    }
  });
}

// ---- PointLight ----

void PointLight::compute() {
  markClean();
  computeDirtyInputs(*this);
}

void PointLight::render(RenderContext& context) {
  if (context.pass == RenderContext::lightPass) setUpLight();
  for (int32_t i = 0; i < inputs.count(); ++i) renderInput(*this, i, context);
}

void PointLight::setUpLight() {
  if (enabled.value() == 0) return;
  GLenum unit = 0;
  for (GLenum candidate = GL_LIGHT0; candidate <= GL_LIGHT7; ++candidate) {
    if (!glIsEnabled(candidate)) {
      unit = candidate;
      break;
    }
  }
  if (unit != 0) {
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(unit, GL_POSITION, origin);
    const Float3 scaleBy = intensities.value();
    // The intensity scales red, green and blue, not alpha.
    auto scaled = [](Color c, float intensity) {
      std::array<float, 4> v = glColour(c);
      for (int k = 0; k < 3; ++k) v[size_t(k)] *= intensity;
      return v;
    };
    glLightfv(unit, GL_AMBIENT, scaled(ambient.value(), scaleBy.x).data());
    glLightfv(unit, GL_DIFFUSE, scaled(diffuse.value(), scaleBy.y).data());
    glLightfv(unit, GL_SPECULAR, scaled(specular.value(), scaleBy.z).data());
    const Float3 falloff = attenuation.value();
    glLightf(unit, GL_CONSTANT_ATTENUATION, falloff.x);
    glLightf(unit, GL_LINEAR_ATTENUATION, falloff.y);
    glLightf(unit, GL_QUADRATIC_ATTENUATION, falloff.z);
  }
  glEnable(GL_LIGHTING);
  if (unit != 0) glEnable(unit);
}

// ---- SetTexture ----

void SetTexture::compute() {
  markClean();
  if (inputs.count() == 2) computeDirtyInputs(*this);
}

void SetTexture::render(RenderContext& context) {
  if (inputs.count() != 2) return;
  if (isDirty()) compute();
  renderTextured(
      *this, context,
      [&] {
        context.uvSet = uvSet.value();
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      },
      [] { glDisableClientState(GL_TEXTURE_COORD_ARRAY); });
}

// ---- TextureMap ----

void TextureMap::compute() {
  markClean();
  if (inputs.count() == 2) computeDirtyInputs(*this);
}

void TextureMap::render(RenderContext& context) {
  if (inputs.count() != 2) return;
  if (isDirty()) compute();
  renderTextured(
      *this, context, [this] { setUpCoordinateGeneration(*this); }, [] {});
}

// ---- ZBuffer ----

void ZBuffer::compute() {
  if (!isDirty()) return;
  markClean();
  if (inputs.count() == 1) pull(inputs[0]);
}

void ZBuffer::render(RenderContext& context) {
  compute();
  if (inputs.count() != 1) return;
  renderInputsUnderState(*this, context, [this] {
    switch (depthMode.value()) {
      case 0:
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        break;
      case 1:
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        break;
      case 2:
        glDisable(GL_DEPTH_TEST);
        break;
      default:
        break;
    }
    glDepthFunc(GLenum(depthFunction.value()));
  });
}

}  // namespace halvik
