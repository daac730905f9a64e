// Round shapes: Sphere, Torus, Cylinder (a tube, a cone or a frustum, with caps) and TorusKnot
// (a tube swept along a (p, q) knot). Like Plane and Cube they are mesh operators without
// inputs that draw nothing themselves.
//
// Unlike Plane and Cube, the surfaces are smooth: every vertex has the surface's own normal
// (pointing out), so per-vertex lighting shades them round. Faces wind counter-clockwise seen
// from outside (the right-hand rule gives the outward normal), quads where a grid cell has
// four corners and triangles where it closes on a point (a pole, a cone's tip, a cap). Every
// surface is closed: the seam's vertices are exactly those of the start. Texture-coordinate
// set 0 runs 0 .. 1 around (u) and along (v) the surface, set 1 is (0, 0); vertices are
// opaque black, as the generated meshes' are.
//
// Segment counts count faces (cells), not grid lines: a Sphere of segments [24, 16] has 24
// faces around and 16 from pole to pole. Counts below a shape's minimum, and counts whose
// faces would exceed kMaxGeneratedQuads, give an empty mesh.
#pragma once

#include <cstdint>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/mesh.h"

namespace halvik {

// A sphere about the origin, poles on the Y axis; u runs round from +X towards +Z, v from the
// north pole (0) to the south pole (1). segments: [around >= 3, pole to pole >= 2].
class Sphere : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1000;
  static constexpr const char* kClassName = "Sphere";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Sphere() { bindClass(*this); }

  Vector2IntOperator segments;
  FloatOperator radius;

  static constexpr Field<Sphere> kPayload[] = {
      Field<Sphere>{&Sphere::segments, "segments", Int2{24, 16}}.within(
          2, kUnbounded, "fewer than 3 round or 2 from pole to pole make no mesh"),
      {&Sphere::radius, "radius", 0.5f},
  };

  void compute() override;
};

// A ring in the XZ plane about the Y axis: radii.x from the axis to the tube's centre line,
// radii.y the tube's own. u runs round the axis, v round the tube (from its outside, over
// the top). segments: [round the axis >= 3, round the tube >= 3].
class Torus : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1001;
  static constexpr const char* kClassName = "Torus";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Torus() { bindClass(*this); }

  Vector2IntOperator segments;
  Vector2FloatOperator radii;

  static constexpr Field<Torus> kPayload[] = {
      Field<Torus>{&Torus::segments, "segments", Int2{32, 16}}.within(
          3, kUnbounded, "fewer than 3 either way make no mesh"),
      {&Torus::radii, "radii", {0.5f, 0.2f}},
  };

  void compute() override;
};

// A cylinder along the Y axis centred on the origin, radii.x at the bottom (y = -height / 2)
// and radii.y at the top: equal radii make a tube, a radius of 0 a cone. caps closes the ends
// with discs (an end of radius 0 needs none); without caps the tube is open and only its
// outside faces out. u runs round from +X towards +Z, v from the top (0) to the bottom (1);
// a cap's texture is the disc inscribed in the unit square. segments: [around >= 3, along
// >= 1].
class Cylinder : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1002;
  static constexpr const char* kClassName = "Cylinder";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr NamedValue kCapNames[] = {{0, "open"}, {1, "closed"}};

  Cylinder() { bindClass(*this); }

  Vector2IntOperator segments;
  Vector2FloatOperator radii;
  FloatOperator height;
  IntOperator caps;

  static constexpr Field<Cylinder> kPayload[] = {
      Field<Cylinder>{&Cylinder::segments, "segments", Int2{24, 1}}.within(
          1, kUnbounded, "fewer than 3 round or 1 along make no mesh"),
      {&Cylinder::radii, "radii", {0.5f, 0.5f}},
      {&Cylinder::height, "height", 1.0f},
      {&Cylinder::caps, "caps", 1, kCapNames},
  };

  void compute() override;
};

// A surface turned round the Y axis from a profile: the radii its inputs give (float
// operators, at least two), the first at the bottom (y = -height / 2) and the last at the
// top, evenly spaced and joined by a smooth spline. A radius of 0 at an end closes it in a
// point; caps close the other ends with discs. u runs round from +X towards +Z, v from the
// top (0) to the bottom (1). segments: [around >= 3, along >= 1].
class Lathe : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1004;
  static constexpr const char* kClassName = "Lathe";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"radii", OperatorFamily::Float, InputSlot::Many}};
  static constexpr NamedValue kCapNames[] = {{0, "open"}, {1, "closed"}};

  Lathe() { bindClass(*this); }

  Vector2IntOperator segments;
  FloatOperator height;
  IntOperator caps;

  static constexpr Field<Lathe> kPayload[] = {
      Field<Lathe>{&Lathe::segments, "segments", Int2{32, 32}}.within(
          1, kUnbounded, "fewer than 3 round or 1 along make no mesh"),
      {&Lathe::height, "height", 1.0f},
      {&Lathe::caps, "caps", 1, kCapNames},
  };

  void compute() override;
};

// A tube of radius tubeRadius swept along the (p, q) torus knot: its centre line winds
// windings.x times round the Y axis and windings.y times through the hole, at most `radius`
// from the axis ((2, 3) is the trefoil). The tube's ring is carried along the line without
// twisting back at the seam, so the surface closes. u runs along the line, v round the tube.
// segments: [along >= 3, round the tube >= 3]. Windings of (0, 0) give an empty mesh.
class TorusKnot : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1003;
  static constexpr const char* kClassName = "TorusKnot";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  TorusKnot() { bindClass(*this); }

  Vector2IntOperator windings;
  Vector2IntOperator segments;
  FloatOperator radius;
  FloatOperator tubeRadius;

  static constexpr Field<TorusKnot> kPayload[] = {
      {&TorusKnot::windings, "windings", {2, 3}},
      Field<TorusKnot>{&TorusKnot::segments, "segments", Int2{192, 12}}.within(
          3, kUnbounded, "fewer than 3 either way make no mesh"),
      {&TorusKnot::radius, "radius", 0.6f},
      {&TorusKnot::tubeRadius, "tubeRadius", 0.1f},
  };

  void compute() override;
};

}  // namespace halvik
