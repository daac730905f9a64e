// Vector3 and Matrix4: the linear algebra shared by meshes, scene transforms, the camera and
// the instancer. Matrices are column-major (element (row r, column c) at index c * 4 + r), the
// layout glLoadMatrixf and glMultMatrixf take, so they go to GL unchanged.
//
// Precision is part of the results: sums of products are formed in double and every result
// element is rounded to float once; sines and cosines are taken in double from the float angle
// and rounded to float before use. Angles are radians.
#pragma once

#include <array>
#include <cstddef>

#include "core/value_types.h"

namespace halvik {

struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Parameters hand their vectors over as Float3.
  constexpr Vector3(Float3 v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(Vector3, Vector3) = default;
};

struct Matrix4 {
  std::array<float, 16> m{};

  static constexpr Matrix4 identity() {
    Matrix4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
  }
  float& operator[](int i) { return m[std::size_t(i)]; }
  float operator[](int i) const { return m[std::size_t(i)]; }
  // Element in row r, column c.
  float at(int r, int c) const { return m[std::size_t(c * 4 + r)]; }
  const float* data() const { return m.data(); }

  friend constexpr bool operator==(const Matrix4&, const Matrix4&) = default;
};

// a * b (applied to a column vector, b acts first).
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
// Rz(angles.z) * Ry(angles.y) * Rx(angles.x): about X first, then Y, then Z.
Matrix4 rotationMatrix(Vector3 angles);
// T(translation) * rotationMatrix(angles) * S(scale): scaled, then rotated, then translated.
Matrix4 transformMatrix(Vector3 scale, Vector3 translation, Vector3 angles);
// Rotates point about the line through the origin along the unit vector axis, right-handed.
// A point within 0.001 of the axis is returned unchanged.
Vector3 rotateAroundAxis(Vector3 axis, Vector3 point, float angle);

// Inline: the mesh transform calls these once per vertex.
inline Vector3 transformPoint(const Matrix4& m, Vector3 p) {
  const double x = p.x, y = p.y, z = p.z;
  return Vector3(float(double(m.m[0]) * x + double(m.m[4]) * y + double(m.m[8]) * z + m.m[12]),
                 float(double(m.m[1]) * x + double(m.m[5]) * y + double(m.m[9]) * z + m.m[13]),
                 float(double(m.m[2]) * x + double(m.m[6]) * y + double(m.m[10]) * z + m.m[14]));
}

// The linear part only; the result is not renormalised (GL_NORMALIZE is on while drawing).
inline Vector3 transformDirection(const Matrix4& m, Vector3 n) {
  const double x = n.x, y = n.y, z = n.z;
  return Vector3(float(double(m.m[0]) * x + double(m.m[4]) * y + double(m.m[8]) * z),
                 float(double(m.m[1]) * x + double(m.m[5]) * y + double(m.m[9]) * z),
                 float(double(m.m[2]) * x + double(m.m[6]) * y + double(m.m[10]) * z));
}

}  // namespace halvik
