// Today's path: the scene state read back from the fixed-function GL state (see
// scene_state.h). A render path that keeps the state as data replaces these functions.
#include "shading/scene_state.h"

#include <cstddef>

#include "platform/gl.h"

namespace halvik {

namespace {

// Copies the transforms, lights, fog, surface texture and render target of the current GL context
// into plain structs, so a context with the fixed-function state must be current. The gather
// functions leave that state as they found it: where a query depends on the active texture unit,
// they switch to unit 0 and back. restoreDestination is the one that changes GL, putting back what
// gatherDestination saved.
Float3 xyz(const float* v) {
  return Float3{v[0], v[1], v[2]};
}

}  // namespace

std::array<float, 9> normalMatrixOf(const std::array<float, 16>& m) {
  // Upper-left 3x3, a[row][column] from column-major storage.
  const double a00 = m[0], a01 = m[4], a02 = m[8];
  const double a10 = m[1], a11 = m[5], a12 = m[9];
  const double a20 = m[2], a21 = m[6], a22 = m[10];
  const double c00 = a11 * a22 - a12 * a21;
  const double c01 = a12 * a20 - a10 * a22;
  const double c02 = a10 * a21 - a11 * a20;
  const double det = a00 * c00 + a01 * c01 + a02 * c02;
  // A singular matrix has no inverse; the identity avoids dividing by zero.
  if (det == 0.0) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double c10 = a02 * a21 - a01 * a22;
  const double c11 = a00 * a22 - a02 * a20;
  const double c12 = a01 * a20 - a00 * a21;
  const double c20 = a01 * a12 - a02 * a11;
  const double c21 = a02 * a10 - a00 * a12;
  const double c22 = a00 * a11 - a01 * a10;
  // (M^-1)^T = C / det with C the cofactor matrix; element (r, c) is cofactor(r, c) / det.
  const double k = 1.0 / det;
  // Scaling x by 2 gives det 2 and c00 1, so the first element is 0.5 and the other diagonal
  // elements are 1: normals shrink where the surface stretches, and stay perpendicular to it.
  return {float(c00 * k), float(c10 * k), float(c20 * k),  // column 0
          float(c01 * k), float(c11 * k), float(c21 * k),  // column 1
          float(c02 * k), float(c12 * k), float(c22 * k)};
}

void gatherTransforms(TransformState& out) {
  glGetFloatv(GL_MODELVIEW_MATRIX, out.modelView.data());
  glGetFloatv(GL_PROJECTION_MATRIX, out.projection.data());
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // The texture matrix is kept per texture unit, so the query must run with unit 0 active.
  if (active != GL_TEXTURE0) gl::glActiveTexture(GL_TEXTURE0);
  glGetFloatv(GL_TEXTURE_MATRIX, out.texture.data());
  if (active != GL_TEXTURE0) gl::glActiveTexture(GLenum(active));
  out.normal = normalMatrixOf(out.modelView);
}

void gatherLights(LightState& out) {
  out.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
  out.count = 0;
  float model[4] = {};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model);
  out.sceneAmbient = xyz(model);
  for (int32_t unit = 0; unit < kMaxLights; ++unit) {
    const GLenum light = GLenum(GL_LIGHT0 + unit);
    if (glIsEnabled(light) != GL_TRUE) continue;
    // Enabled lights are packed: with lights 0 and 2 on, they fill entries 0 and 1. Entries from
    // count on keep their former contents.
    const int32_t i = out.count++;
    float v[4] = {};
    // GL returns the position in eye space, as transformed by the modelview matrix when the light
    // was set.
    glGetLightfv(light, GL_POSITION, v);
    // A directional light (w 0) is placed far along its direction.
    const float w = v[3] != 0.0f ? v[3] : 1.0e-4f;
    out.position[std::size_t(i)] = Float3{v[0] / w, v[1] / w, v[2] / w};
    glGetLightfv(light, GL_AMBIENT, v);
    out.ambient[std::size_t(i)] = xyz(v);
    glGetLightfv(light, GL_DIFFUSE, v);
    out.diffuse[std::size_t(i)] = xyz(v);
    glGetLightfv(light, GL_SPECULAR, v);
    out.specular[std::size_t(i)] = xyz(v);
    float c = 1, l = 0, q = 0;
    glGetLightfv(light, GL_CONSTANT_ATTENUATION, &c);
    glGetLightfv(light, GL_LINEAR_ATTENUATION, &l);
    glGetLightfv(light, GL_QUADRATIC_ATTENUATION, &q);
    out.attenuation[std::size_t(i)] = Float3{c, l, q};
  }
}

void gatherFog(FogState& out) {
  // Set before the early return, so disabled fog reads as mode 0; the other fields then keep their
  // former values.
  out.mode = 0;
  if (glIsEnabled(GL_FOG) != GL_TRUE) return;
  GLint mode = GL_EXP;
  glGetIntegerv(GL_FOG_MODE, &mode);
  // 1 is linear, 3 is squared exponential, and everything else counts as plain exponential, 2.
  out.mode = mode == GL_LINEAR ? 1 : mode == GL_EXP2 ? 3 : 2;
  float colour[4] = {};
  glGetFloatv(GL_FOG_COLOR, colour);
  out.colour = Float4{colour[0], colour[1], colour[2], colour[3]};
  glGetFloatv(GL_FOG_DENSITY, &out.density);
  glGetFloatv(GL_FOG_START, &out.start);
  glGetFloatv(GL_FOG_END, &out.end);
}

void gatherSurfaceTexture(SurfaceTextureState& out) {
  // Stays 0 when texturing is disabled on unit 0, even if a texture is bound there.
  out.texture = 0;
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  if (active != GL_TEXTURE0) gl::glActiveTexture(GL_TEXTURE0);
  // Both the enable flag and the binding belong to the active unit, hence the switch above.
  if (glIsEnabled(GL_TEXTURE_2D) == GL_TRUE) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    out.texture = uint32_t(bound);
  }
  if (active != GL_TEXTURE0) gl::glActiveTexture(GLenum(active));
}

void gatherDestination(DestinationState& out) {
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  out.framebuffer = uint32_t(framebuffer);
  glGetIntegerv(GL_VIEWPORT, out.viewport.data());
}

void restoreDestination(const DestinationState& destination) {
  gl::glBindFramebuffer(GL_FRAMEBUFFER, destination.framebuffer);
  // The viewport is context state, not part of the framebuffer, so binding alone would leave the
  // size of the previous target in force.
  glViewport(destination.viewport[0], destination.viewport[1], destination.viewport[2],
             destination.viewport[3]);
}

}  // namespace halvik
