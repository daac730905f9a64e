// Small vector arithmetic for the particle classes (emitters, fields, contacts), in double
// where it adds and rounded to float once per component.
#pragma once

#include <cmath>

#include "scene/math.h"

namespace halvik::particle_math {

inline Vector3 add(Vector3 a, Vector3 b) {
  return Vector3(float(double(a.x) + b.x), float(double(a.y) + b.y), float(double(a.z) + b.z));
}
inline Vector3 subtract(Vector3 a, Vector3 b) {
  return Vector3(float(double(a.x) - b.x), float(double(a.y) - b.y), float(double(a.z) - b.z));
}
inline Vector3 scale(Vector3 v, double s) {
  return Vector3(float(v.x * s), float(v.y * s), float(v.z * s));
}
// a + s * b
inline Vector3 addScaled(Vector3 a, double s, Vector3 b) {
  return Vector3(float(a.x + s * b.x), float(a.y + s * b.y), float(a.z + s * b.z));
}
inline double dot(Vector3 a, Vector3 b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
inline Vector3 cross(Vector3 a, Vector3 b) {
  return Vector3(float(double(a.y) * b.z - double(a.z) * b.y),
                 float(double(a.z) * b.x - double(a.x) * b.z),
                 float(double(a.x) * b.y - double(a.y) * b.x));
}
inline double length(Vector3 v) {
  return std::sqrt(dot(v, v));
}
// v at unit length, or fallback for a vector of no length (or not finite).
inline Vector3 unitOr(Vector3 v, Vector3 fallback) {
  const double size = length(v);
  if (!(size > 0.0) || !std::isfinite(size)) return fallback;
  return scale(v, 1.0 / size);
}
}  // namespace halvik::particle_math
