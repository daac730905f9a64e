// Sphere, Torus, Cylinder and TorusKnot: each fills a grid of vertices (rows by columns of
// cells, the last column repeating the first one's positions), and one builder turns the grid
// into faces.
#include "scene/shape_generators.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "scene/mesh_generators.h"

namespace halvik {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Dvec {
  double x = 0, y = 0, z = 0;
};
Dvec operator+(Dvec a, Dvec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Dvec operator*(double s, Dvec a) {
  return {s * a.x, s * a.y, s * a.z};
}
Dvec cross(Dvec a, Dvec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Dvec a) {
  return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
Dvec normalized(Dvec a) {
  const double l = length(a);
  return l > 0.0 ? (1.0 / l) * a : Dvec{};
}
Vector3 toVector(Dvec a) {
  return Vector3(float(a.x), float(a.y), float(a.z));
}

// The cosine and sine of every column's angle round a circle of n columns; column n is
// column 0, so a seam's positions are exactly those of the start.
struct Circle {
  std::vector<double> cosine, sine;
  explicit Circle(int32_t n) : cosine(size_t(n) + 1), sine(size_t(n) + 1) {
    for (int32_t c = 0; c < n; ++c) {
      const double a = kTwoPi * double(c) / double(n);
      cosine[size_t(c)] = std::cos(a);
      sine[size_t(c)] = std::sin(a);
    }
    cosine[size_t(n)] = cosine[0];
    sine[size_t(n)] = sine[0];
  }
};

// rows x cols cells over (rows + 1) x (cols + 1) vertices. A collapsed row is one point (a
// pole, a tip): the cells next to it become triangles.
struct Grid {
  int32_t rows = 0, cols = 0;
  bool firstRowIsPoint = false, lastRowIsPoint = false;
  std::vector<MeshVertex> vertices;

  Grid(int32_t r, int32_t c) : rows(r), cols(c), vertices(size_t(r + 1) * size_t(c + 1)) {}
  MeshVertex& at(int32_t r, int32_t c) {
    return vertices[size_t(r) * size_t(cols + 1) + size_t(c)];
  }
  void set(int32_t r, int32_t c, Dvec position, Dvec normal) {
    MeshVertex& v = at(r, c);
    v.position = toVector(position);
    v.normal = toVector(normal);
    v.uv[0] = Float2{float(double(c) / cols), float(double(r) / rows)};
  }
  int64_t triangleCount() const {
    return int64_t(cols) * ((firstRowIsPoint ? 1 : 0) + (lastRowIsPoint ? 1 : 0));
  }
  int64_t quadCount() const { return int64_t(cols) * int64_t(rows) - triangleCount(); }
};

// Whether a shape of these many faces may be built.
bool withinLimit(int64_t faces) {
  return faces <= kMaxGeneratedQuads;
}

// Appends the grid's faces. Cell (r, c) is outlined r,c -> r,c+1 -> r+1,c+1 -> r+1,c, or the
// other way round when `reverse`; a corner on a point row is dropped, and the point takes the
// cell's middle u so the texture does not shear towards it.
void appendGrid(MeshData& mesh, Grid& g, bool reverse) {
  for (int32_t r = 0; r < g.rows; ++r) {
    const bool topPoint = r == 0 && g.firstRowIsPoint;
    const bool bottomPoint = r == g.rows - 1 && g.lastRowIsPoint;
    for (int32_t c = 0; c < g.cols; ++c) {
      MeshVertex corner[4] = {g.at(r, c), g.at(r, c + 1), g.at(r + 1, c + 1), g.at(r + 1, c)};
      const float middle = float((double(c) + 0.5) / g.cols);
      if (topPoint || bottomPoint) {
        MeshTriangle t;
        if (topPoint) {
          corner[0].uv[0].x = middle;
          t = MeshTriangle{{corner[0], corner[2], corner[3]}};
        } else {
          corner[2].uv[0].x = middle;
          t = MeshTriangle{{corner[0], corner[1], corner[2]}};
        }
        if (reverse) std::swap(t.v[1], t.v[2]);
        mesh.triangles.push_back(t);
        continue;
      }
      MeshQuad q{{corner[0], corner[1], corner[2], corner[3]}};
      if (reverse) std::swap(q.v[1], q.v[3]);
      mesh.quads.push_back(q);
    }
  }
}

void reserveFor(MeshData& mesh, int64_t quads, int64_t triangles) {
  mesh.clear();
  mesh.quads.reserve(size_t(quads));
  mesh.triangles.reserve(size_t(triangles));
}

// The point at `reach` from the Y axis at height y in column c of the circle.
Dvec ringPoint(const Circle& around, double reach, double y, size_t c) {
  return Dvec{reach * around.cosine[c], y, reach * around.sine[c]};
}

// Discs closing a shape of revolution at y = +-height / 2 where its radius is not 0: fans
// round the axis, winding so that they face away from the middle.
void appendCaps(MeshData& mesh, const Circle& around, int32_t columns, double top, double bottom,
                double height) {
  for (const bool isTop : {true, false}) {
    const double reach = isTop ? top : bottom;
    if (reach == 0.0) continue;
    const double y = isTop ? height / 2.0 : -height / 2.0;
    MeshVertex centre;
    centre.position = toVector(Dvec{0.0, y, 0.0});
    centre.normal = Vector3(0.0f, isTop ? 1.0f : -1.0f, 0.0f);
    centre.uv[0] = Float2{0.5f, 0.5f};
    for (int32_t c = 0; c < columns; ++c) {
      MeshVertex a = centre, b = centre;
      a.position = toVector(ringPoint(around, reach, y, size_t(c)));
      b.position = toVector(ringPoint(around, reach, y, size_t(c) + 1));
      a.uv[0] = Float2{float(0.5 + 0.5 * around.cosine[size_t(c)]),
                       float(0.5 + 0.5 * around.sine[size_t(c)])};
      b.uv[0] = Float2{float(0.5 + 0.5 * around.cosine[size_t(c) + 1]),
                       float(0.5 + 0.5 * around.sine[size_t(c) + 1])};
      mesh.triangles.push_back(isTop ? MeshTriangle{{centre, b, a}} : MeshTriangle{{centre, a, b}});
    }
  }
}

}  // namespace

// ---- Sphere ----

void Sphere::compute() {
  if (!isDirty()) return;
  markClean();
  mesh.clear();
  const Int2 s = segments.value();
  const double r = radius.value();
  if (s.x < 3 || s.y < 2 || !withinLimit(int64_t(s.x) * s.y)) return;

  Grid g(s.y, s.x);
  g.firstRowIsPoint = g.lastRowIsPoint = true;
  const Circle around(s.x);
  for (int32_t row = 0; row <= s.y; ++row) {
    const double polar = std::numbers::pi * double(row) / s.y;
    // The poles exactly on the axis.
    const double ringRadius = row == 0 || row == s.y ? 0.0 : std::sin(polar);
    const double height = row == 0 ? 1.0 : row == s.y ? -1.0 : std::cos(polar);
    for (int32_t c = 0; c <= s.x; ++c) {
      const Dvec n{ringRadius * around.cosine[size_t(c)], height,
                   ringRadius * around.sine[size_t(c)]};
      g.set(row, c, r * n, n);
    }
  }
  reserveFor(mesh, g.quadCount(), g.triangleCount());
  appendGrid(mesh, g, false);
}

// ---- Torus ----

void Torus::compute() {
  if (!isDirty()) return;
  markClean();
  mesh.clear();
  const Int2 s = segments.value();
  const Float2 radiusPair = radii.value();
  const double ring = radiusPair.x, tube = radiusPair.y;
  if (s.x < 3 || s.y < 3 || !withinLimit(int64_t(s.x) * s.y)) return;

  Grid g(s.y, s.x);
  const Circle around(s.x);
  const Circle roundTube(s.y);
  for (int32_t row = 0; row <= s.y; ++row) {
    const double cv = roundTube.cosine[size_t(row)], sv = roundTube.sine[size_t(row)];
    for (int32_t c = 0; c <= s.x; ++c) {
      const double cu = around.cosine[size_t(c)], su = around.sine[size_t(c)];
      const Dvec n{cv * cu, sv, cv * su};
      const double reach = ring + tube * cv;
      g.set(row, c, Dvec{reach * cu, tube * sv, reach * su}, n);
    }
  }
  reserveFor(mesh, g.quadCount(), 0);
  appendGrid(mesh, g, true);
}

// ---- Cylinder ----

void Cylinder::compute() {
  if (!isDirty()) return;
  markClean();
  mesh.clear();
  const Int2 s = segments.value();
  const Float2 radiusPair = radii.value();
  const double bottom = std::max(0.0, double(radiusPair.x));
  const double top = std::max(0.0, double(radiusPair.y));
  const double h = height.value();
  const bool closed = caps.value() != 0;
  if (s.x < 3 || s.y < 1 || (bottom == 0.0 && top == 0.0)) return;
  const int64_t capTriangles = closed ? int64_t(s.x) * ((top > 0) + (bottom > 0)) : 0;
  if (!withinLimit(int64_t(s.x) * s.y + capTriangles)) return;

  Grid g(s.y, s.x);
  g.firstRowIsPoint = top == 0.0;
  g.lastRowIsPoint = bottom == 0.0;
  const Circle around(s.x);
  // The side's normal leans up by the slope: perpendicular to the line from bottom to top.
  const Dvec slope = normalized(Dvec{h, bottom - top, 0.0});
  for (int32_t row = 0; row <= s.y; ++row) {
    const double f = double(row) / s.y;
    const double reach = top + (bottom - top) * f;
    const double y = h / 2.0 - h * f;
    for (int32_t c = 0; c <= s.x; ++c) {
      const Dvec n{slope.x * around.cosine[size_t(c)], slope.y, slope.x * around.sine[size_t(c)]};
      g.set(row, c, ringPoint(around, reach, y, size_t(c)), n);
    }
  }
  reserveFor(mesh, g.quadCount(), g.triangleCount() + capTriangles);
  appendGrid(mesh, g, false);
  if (closed) appendCaps(mesh, around, s.x, top, bottom, h);
}

// ---- Lathe ----

void Lathe::compute() {
  if (!isDirty()) return;
  markClean();
  mesh.clear();
  const Int2 s = segments.value();
  const int32_t points = inputs.count();
  if (s.x < 3 || s.y < 1 || points < 2) return;
  const double h = height.value();
  const bool closed = caps.value() != 0;
  std::vector<double> profile(static_cast<size_t>(points));
  for (int32_t i = 0; i < points; ++i) {
    FloatOperator* input = inputs[i]->asFloatOperator();
    if (input != nullptr) pull(input);
    profile[size_t(i)] = input != nullptr ? std::max(0.0, double(input->value())) : 0.0;
  }
  // The profile through the radii (the first at the bottom), a Catmull-Rom spline whose
  // ends run on straight: the radius and its change per unit of height at t in 0 .. 1.
  const auto at = [&](double t, double& slope) {
    const double x = t * (points - 1);
    const int32_t i = std::min(int32_t(x), points - 2);
    const double f = x - i;
    const auto r = [&](int32_t k) { return profile[size_t(std::clamp(k, 0, points - 1))]; };
    const double p0 = i == 0 ? 2 * r(0) - r(1) : r(i - 1), p1 = r(i), p2 = r(i + 1);
    const double p3 = i + 2 >= points ? 2 * r(points - 1) - r(points - 2) : r(i + 2);
    const double a = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
    const double b = p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3;
    const double c = -0.5 * p0 + 0.5 * p2;
    const double perSegment = (3 * a * f + 2 * b) * f + c;
    slope = h != 0.0 ? perSegment * (points - 1) / h : 0.0;
    return std::max(0.0, ((a * f + b) * f + c) * f + p1);
  };
  double ignored = 0.0;
  const double top = at(1.0, ignored), bottom = at(0.0, ignored);
  if (top == 0.0 && bottom == 0.0 &&
      std::all_of(profile.begin(), profile.end(), [](double r) { return r == 0.0; })) {
    return;
  }
  if (top == 0.0 && bottom == 0.0 && s.y < 2) return;  // one row between two points
  const int64_t capTriangles = closed ? int64_t(s.x) * ((top > 0) + (bottom > 0)) : 0;
  if (!withinLimit(int64_t(s.x) * s.y + capTriangles)) return;

  Grid g(s.y, s.x);
  g.firstRowIsPoint = top == 0.0;
  g.lastRowIsPoint = bottom == 0.0;
  const Circle around(s.x);
  for (int32_t row = 0; row <= s.y; ++row) {
    const double t = 1.0 - double(row) / s.y;  // rows from the top down
    double slope = 0.0;
    const double reach = at(t, slope);
    const double y = -h / 2.0 + h * t;
    // Outward and tilted against the profile's slope: perpendicular to (slope, 1).
    const double l = std::sqrt(1.0 + slope * slope);
    for (int32_t c = 0; c <= s.x; ++c) {
      const Dvec n{around.cosine[size_t(c)] / l, -slope / l, around.sine[size_t(c)] / l};
      g.set(row, c, ringPoint(around, reach, y, size_t(c)), n);
    }
  }
  reserveFor(mesh, g.quadCount(), g.triangleCount() + capTriangles);
  appendGrid(mesh, g, false);
  if (closed) appendCaps(mesh, around, s.x, top, bottom, h);
}

// ---- TorusKnot ----

void TorusKnot::compute() {
  if (!isDirty()) return;
  markClean();
  mesh.clear();
  const Int2 s = segments.value();
  const Int2 w = windings.value();
  const double tube = tubeRadius.value();
  if (s.x < 3 || s.y < 3 || (w.x == 0 && w.y == 0) || !withinLimit(int64_t(s.x) * s.y)) return;

  // The centre line: (2 + cos qt) round the axis p times, up and down q times; at most 3 from
  // the axis before the scale to `radius`.
  const double scale = double(radius.value()) / 3.0;
  const double p = w.x, q = w.y;
  const Circle roundTube(s.y);
  Grid g(s.y, s.x);
  for (int32_t c = 0; c <= s.x; ++c) {
    const double t = kTwoPi * double(c % s.x) / s.x;
    const double cp = std::cos(p * t), sp = std::sin(p * t);
    const double cq = std::cos(q * t), sq = std::sin(q * t);
    const double reach = 2.0 + cq;
    const Dvec centre = scale * Dvec{reach * cp, -sq, reach * sp};
    const Dvec tangent =
        normalized(Dvec{-q * sq * cp - reach * p * sp, -q * cq, -q * sq * sp + reach * p * cp});
    // The ring's frame: its first axis leans away from the origin, as the knot's own
    // outside does, so the frame turns with the knot and comes back to itself at the seam.
    Dvec side = cross(tangent, centre);
    if (length(side) < 1e-9) side = cross(tangent, Dvec{0, 1, 0});
    if (length(side) < 1e-9) side = cross(tangent, Dvec{1, 0, 0});
    const Dvec binormal = normalized(side);
    const Dvec normal = cross(binormal, tangent);
    for (int32_t row = 0; row <= s.y; ++row) {
      const Dvec n =
          roundTube.cosine[size_t(row)] * normal + roundTube.sine[size_t(row)] * binormal;
      g.set(row, c, centre + tube * n, n);
    }
  }
  reserveFor(mesh, g.quadCount(), 0);
  appendGrid(mesh, g, true);
}

}  // namespace halvik
