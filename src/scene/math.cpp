// Matrix products, rotations and the axis rotation used by the camera's roll.
#include "scene/math.h"

#include <cmath>

namespace halvik {

namespace {

// Builds the column-major matrices and the axis rotation from a few small steps. The single-axis
// rotations share one sine and cosine helper, and multiply chains them into rotationMatrix, which
// transformMatrix places between translation and scale. rotateAroundAxis works on the vector
// directly, without a matrix. No state is kept between calls.
struct SinCos {
  float s, c;
};

// Taken in double from the float angle, rounded to float before use.
SinCos sinCos(float angle) {
  return SinCos{float(std::sin(double(angle))), float(std::cos(double(angle)))};
}

Matrix4 rotationX(float angle) {
  const SinCos a = sinCos(angle);
  Matrix4 r = Matrix4::identity();
  // Elements 5 and 6 are the image of the Y axis, (0, cos, sin), so a positive quarter turn takes
  // Y to Z.
  r.m[5] = a.c;
  r.m[6] = a.s;
  r.m[9] = -a.s;
  r.m[10] = a.c;
  return r;
}

Matrix4 rotationY(float angle) {
  const SinCos a = sinCos(angle);
  Matrix4 r = Matrix4::identity();
  r.m[0] = a.c;
  // The minus sits below the diagonal here, unlike in the X and Z rotations: a positive quarter
  // turn takes Z to X.
  r.m[2] = -a.s;
  r.m[8] = a.s;
  r.m[10] = a.c;
  return r;
}

Matrix4 rotationZ(float angle) {
  const SinCos a = sinCos(angle);
  Matrix4 r = Matrix4::identity();
  r.m[0] = a.c;
  r.m[1] = a.s;
  r.m[4] = -a.s;
  r.m[5] = a.c;
  return r;
}

}  // namespace

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      // Row of a times column of b. For row 1, column 2 this sums a.m[k * 4 + 1] * b.m[8 + k] into
      // r.m[9].
      for (int k = 0; k < 4; ++k) sum += double(a.m[size_t(k * 4 + row)]) * b.m[size_t(c * 4 + k)];
      r.m[size_t(c * 4 + row)] = float(sum);
    }
  }
  return r;
}

Matrix4 rotationMatrix(Vector3 angles) {
  // Left to right, each product rounded to float: (Rz * Ry) * Rx.
  return multiply(multiply(rotationZ(angles.z), rotationY(angles.y)), rotationX(angles.x));
}

Matrix4 transformMatrix(Vector3 scale, Vector3 translation, Vector3 angles) {
  Matrix4 t = Matrix4::identity();
  t.m[12] = translation.x;
  t.m[13] = translation.y;
  t.m[14] = translation.z;
  Matrix4 s = Matrix4::identity();
  s.m[0] = scale.x;
  s.m[5] = scale.y;
  s.m[10] = scale.z;
  // The order matters: with scale 2, translation (1, 0, 0) and no rotation, the point (1, 0, 0)
  // goes to 3 on X; scaling last would give 4.
  return multiply(multiply(t, rotationMatrix(angles)), s);
}

Vector3 rotateAroundAxis(Vector3 axis, Vector3 point, float angle) {
  // Splits point into a part along the axis, which the rotation keeps, and a part across it, which
  // turns on a circle of radius r. The axis must not be zero.
  const float d =
      float(double(point.x) * axis.x + double(point.y) * axis.y + double(point.z) * axis.z);
  const float axisLength =
      std::sqrt(float(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z));
  const Vector3 along(d * axis.x / axisLength, d * axis.y / axisLength, d * axis.z / axisLength);
  const Vector3 across(point.x - along.x, point.y - along.y, point.z - along.z);
  const float r = std::sqrt(float(double(across.x) * across.x + double(across.y) * across.y +
                                  double(across.z) * across.z));
  // The only guard: a point on (or next to) the axis does not move, and r is never 0 below.
  if (r < 0.001f) return point;

  // The cross product of axis and across gives the direction in which a positive angle moves the
  // point. Axis Z and point (1, 0, 0) give w = (0, 1, 0), so a quarter turn ends at about (0, 1,
  // 0).
  Vector3 w(float(double(axis.y) * across.z - double(axis.z) * across.y),
            float(double(axis.z) * across.x - double(axis.x) * across.z),
            float(double(axis.x) * across.y - double(axis.y) * across.x));
  const float wLength = std::sqrt(float(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z));
  w = Vector3(w.x / wLength, w.y / wLength, w.z / wLength);

  const SinCos a = sinCos(angle);
  const float alongCircle = a.c * r;  // cos(angle) * r
  const float aroundCircle = r * a.s;
  return Vector3(along.x + across.x / r * alongCircle + w.x * aroundCircle,
                 along.y + across.y / r * alongCircle + w.y * aroundCircle,
                 along.z + across.z / r * alongCircle + w.z * aroundCircle);
}

}  // namespace halvik
