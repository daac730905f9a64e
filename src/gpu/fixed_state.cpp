/*
 * Implements the matrix arithmetic behind FixedState and the setters that move lights into eye
 * space. Matrices act on column vectors, and the builders start from the identity and overwrite
 * only the entries that differ. The light setters read the modelview at the moment of the call, so
 * it has to be set first.
 */
#include "gpu/fixed_state.h"

#include <cmath>
#include <numbers>

namespace halvik::gpu {

Float4 Matrix4::apply(Float4 v) const {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float out[4] = {};
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 4; ++k) out[row] += at(row, k) * in[k];
  }
  return {out[0], out[1], out[2], out[3]};
}

// The product applies b to a vector first and a second. The result is a separate matrix, so either
// operand may be assigned from it.
Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, column);
      r.at(row, column) = sum;
    }
  }
  return r;
}

Matrix4 Matrix4::translation(float x, float y, float z) {
  Matrix4 r;
  r.at(0, 3) = x;
  r.at(1, 3) = y;
  r.at(2, 3) = z;
  return r;
}

Matrix4 Matrix4::scaling(float x, float y, float z) {
  Matrix4 r;
  r.at(0, 0) = x;
  r.at(1, 1) = y;
  r.at(2, 2) = z;
  return r;
}

Matrix4 Matrix4::rotation(float degrees, float x, float y, float z) {
  Matrix4 r;
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero axis has no direction, so the identity is returned instead of dividing by zero.
  if (length == 0) return r;
  x /= length;
  y /= length;
  z /= length;
  const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  const float t = 1 - c;
  r.at(0, 0) = x * x * t + c;
  r.at(0, 1) = x * y * t - z * s;
  r.at(0, 2) = x * z * t + y * s;
  r.at(1, 0) = y * x * t + z * s;
  r.at(1, 1) = y * y * t + c;
  r.at(1, 2) = y * z * t - x * s;
  r.at(2, 0) = x * z * t - y * s;
  r.at(2, 1) = y * z * t + x * s;
  r.at(2, 2) = z * z * t + c;
  return r;
}

// Opposite planes must differ, or the divisions have a zero divisor.
Matrix4 Matrix4::frustum(double l, double r, double b, double t, double n, double f) {
  Matrix4 m;
  m.at(0, 0) = float(2 * n / (r - l));
  m.at(0, 2) = float((r + l) / (r - l));
  m.at(1, 1) = float(2 * n / (t - b));
  m.at(1, 2) = float((t + b) / (t - b));
  m.at(2, 2) = float(-(f + n) / (f - n));
  m.at(2, 3) = float(-2 * f * n / (f - n));
  // Makes the resulting w equal to -z, which gives the perspective divide; a point on the near
  // plane ends at depth -1. The identity's 1 in the last corner must therefore be cleared.
  m.at(3, 2) = -1;
  m.at(3, 3) = 0;
  return m;
}

Matrix4 Matrix4::ortho(double l, double r, double b, double t, double n, double f) {
  Matrix4 m;
  m.at(0, 0) = float(2 / (r - l));
  m.at(0, 3) = float(-(r + l) / (r - l));
  m.at(1, 1) = float(2 / (t - b));
  m.at(1, 3) = float(-(t + b) / (t - b));
  m.at(2, 2) = float(-2 / (f - n));
  m.at(2, 3) = float(-(f + n) / (f - n));
  return m;
}

Matrix4 Matrix4::perspective(double fovy, double aspect, double n, double f) {
  // Dividing by 360 halves the angle and converts it to radians together: 90 degrees with a near
  // plane at 1 gives a top of 1.
  const double top = n * std::tan(fovy * std::numbers::pi / 360.0);
  return frustum(-top * aspect, top * aspect, -top, top, n, f);
}

FixedState::FixedState() {
  // GL's light 0 is white; the others are black.
  lights[0].diffuse = {1, 1, 1, 1};
  lights[0].specular = {1, 1, 1, 1};
}

void FixedState::setLightPosition(int light, Float4 objectPosition) {
  if (light < 0 || light >= kMaxLights) return;
  lights[size_t(light)].position = modelview.apply(objectPosition);
}

void FixedState::setSpotDirection(int light, Float3 d) {
  // The w of 0 keeps the modelview's translation out of the direction.
  if (light < 0 || light >= kMaxLights) return;
  // Directions go through the upper 3x3 of the modelview matrix.
  const Float4 eye = modelview.apply({d.x, d.y, d.z, 0});
  lights[size_t(light)].spotDirection = {eye.x, eye.y, eye.z};
}

}  // namespace halvik::gpu
