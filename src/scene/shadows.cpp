// Shadows: a depth map from one light, offered to the per-pixel materials (see shadows.h).
#include "scene/shadows.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gl.h"
#include "shading/scene_state.h"

namespace halvik {

namespace {

using Matrix = std::array<float, 16>;  // column-major, as GL takes it

struct Vec3 {
  double x, y, z;
};

Vec3 minus(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero-length input gives the zero vector instead of dividing by zero.
Vec3 normalised(Vec3 a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0.0 ? Vec3{a.x / l, a.y / l, a.z / l} : Vec3{0, 0, 0};
}

// Column-major product a * b: applied to a point, b acts first and a second. Sums run in double
// and are rounded to float once per element.
Matrix product(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += double(a[size_t(k * 4 + row)]) * b[size_t(c * 4 + k)];
      r[size_t(c * 4 + row)] = float(sum);
    }
  }
  return r;
}

// Applies m to p as (x, y, z, 1) and divides by the resulting w; a w of 0 leaves the coordinates
// undivided.
Vec3 transformPoint(const Matrix& m, Vec3 p) {
  const auto at = [&](int row) {
    return m[size_t(row)] * p.x + m[size_t(4 + row)] * p.y + m[size_t(8 + row)] * p.z +
           m[size_t(12 + row)];
  };
  const double w = at(3);
  const double k = w != 0.0 ? 1.0 / w : 1.0;
  return {at(0) * k, at(1) * k, at(2) * k};
}

// The view from eye towards centre (as gluLookAt builds it).
Matrix lookAt(Vec3 eye, Vec3 centre) {
  const Vec3 f = normalised(minus(centre, eye));
  // Within about 8 degrees of the Y axis (cosine above 0.99) the cross product with Y nearly
  // vanishes, so X takes over as up.
  const Vec3 up = std::abs(f.y) > 0.99 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 s = normalised(cross(f, up));
  const Vec3 u = cross(s, f);
  return {float(s.x),          float(u.x),          float(-f.x),        0.0f,
          float(s.y),          float(u.y),          float(-f.y),        0.0f,
          float(s.z),          float(u.z),          float(-f.z),        0.0f,
          float(-dot(s, eye)), float(-dot(u, eye)), float(dot(f, eye)), 1.0f};
}

// A square perspective frustum (as gluPerspective builds it).
Matrix perspective(double fieldOfViewDegrees, double nearPlane, double farPlane) {
  // Dividing by 360 rather than 180 also halves the angle: 90 degrees gives tan(45 degrees), so c
  // = 1.
  const double c = 1.0 / std::tan(fieldOfViewDegrees * 3.14159265358979323846 / 360.0);
  Matrix m{};
  m[0] = float(c);
  m[5] = float(c);
  m[10] = float((farPlane + nearPlane) / (nearPlane - farPlane));
  m[11] = -1.0f;
  m[14] = float(2.0 * farPlane * nearPlane / (nearPlane - farPlane));
  return m;
}

// Clip coordinates -1..1 to map coordinates 0..1.
constexpr Matrix kToMap = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};

#ifndef GL_TEXTURE_COMPARE_MODE
#define GL_TEXTURE_COMPARE_MODE 0x884C
#endif
#ifndef GL_COMPARE_R_TO_TEXTURE
#define GL_COMPARE_R_TO_TEXTURE 0x884E
#endif
#ifndef GL_TEXTURE_COMPARE_FUNC
#define GL_TEXTURE_COMPARE_FUNC 0x884D
#endif

}  // namespace

// Pulls every input, though render draws just the first. The shadow parameters are read in render
// itself.
void Shadows::compute() {
  markClean();
  for (Operator* input : inputs) pull(input);
}

// Keeps the existing map while the size is unchanged, so repeated draws allocate nothing. A
// failure clears both objects and size_, and the next call tries again.
bool Shadows::prepareMap(int32_t size) {
  if (size == size_ && framebuffer_) return true;
  depth_ = gl::Texture::generate();
  glBindTexture(GL_TEXTURE_2D, depth_.name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  // Filtered comparisons: each tap of the map is already a soft step.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampling returns the comparison result rather than the depth: with GL_LEQUAL, 1 where the
  // reference is no farther than the stored depth, which means lit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);

  GLint outer = 0;
  // The caller may be drawing into a framebuffer of its own, so its binding is put back below.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &outer);
  framebuffer_ = gl::Framebuffer::generate();
  gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
  gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_.name(), 0);
  // The map has no colour attachment, so drawing and reading colour are switched off; this state
  // belongs to the framebuffer bound now.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const bool complete = gl::glCheckFramebufferStatus == nullptr ||
                        gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::glBindFramebuffer(GL_FRAMEBUFFER, GLuint(outer));
  if (!complete) {
    framebuffer_.reset();
    depth_.reset();
    size_ = 0;
    return false;
  }
  size_ = size;
  return true;
}

void Shadows::render(RenderContext& context) {
  if (inputs.count() == 0) return;
  pull(inputs[0]);
  SceneOperator* scene = child(0);
  if (scene == nullptr) return;
  // Only the draw pass needs a map; other passes go straight through to the child.
  if (context.pass != RenderContext::drawPass) {
    scene->render(context);
    return;
  }
  LightState lights;
  gatherLights(lights);
  const int32_t index = light.value();
  const Float2 planes = range.value();
  const float fov = fieldOfView.value();
  const int32_t size = std::clamp(mapSize.value(), 16, 4096);
  // Any unusable setting falls back to drawing the scene plainly. prepareMap stands last so that
  // nothing is allocated unless the other tests pass; those also keep perspective from dividing by
  // zero when the planes coincide.
  if (!lights.lighting || index < 0 || index >= lights.count || fov <= 0.0f || fov >= 180.0f ||
      planes.x <= 0.0f || planes.y <= planes.x || !prepareMap(size)) {
    scene->render(context);
    return;
  }

  // The light's view, in the eye space of the camera.
  Matrix modelView{};
  // The target is given in this operator's own coordinates, so the current modelview carries it to
  // eye space, where the light position is used as it is.
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  const Float3 at = target.value();
  const Float3 from = lights.position[size_t(index)];
  const Matrix view =
      lookAt(Vec3{from.x, from.y, from.z}, transformPoint(modelView, Vec3{at.x, at.y, at.z}));
  const Matrix projection = perspective(fov, planes.x, planes.y);

  // 1. The depth map: the scene drawn from the light, depth only.
  DestinationState destination;
  // Gathered before the map is bound, because glPushAttrib does not save the framebuffer binding.
  gatherDestination(destination);
  glPushAttrib(gl::kAllAttributeBits);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
  glViewport(0, 0, size, size);
  // glClear obeys the depth mask, so writing must be on first.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths away from the light, more on steep slopes, so that surfaces do not shadow
  // themselves.
  glPolygonOffset(1.5f, 4.0f);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(projection.data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Vertices go to the camera's eye space first, then on to the light's.
  glLoadMatrixf(product(view, modelView).data());
  {
    RenderContext depthPass = context;
    // Cleared on a copy, so no material samples a map while the depth is drawn, and the caller's
    // context stays unchanged.
    depthPass.shadow = nullptr;
    scene->render(depthPass);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Comes before glPopAttrib because the saved draw buffer applies to whichever framebuffer is
  // bound when it is popped.
  restoreDestination(destination);
  glPopAttrib();

  // 2. The scene as usual, its materials given the map.
  view_.depthTexture = depth_.name();
  // Takes a point from the camera's eye space through the light's view and frustum to map
  // coordinates.
  view_.matrix = product(kToMap, product(projection, view));
  view_.light = index;
  // Converts texels to map coordinates: 1.5 texels on a 1024 map is about 0.00146. Negative
  // softness counts as 0.
  view_.radius = std::max(0.0f, softness.value()) / float(size);
  view_.strength = strength.value();
  view_.bias = bias.value();
  // Nested Shadows replace the outer map for their own subtree only; the outer one returns
  // afterwards.
  const ShadowMapView* outer = context.shadow;
  context.shadow = &view_;
  scene->render(context);
  context.shadow = outer;
}

}  // namespace halvik
