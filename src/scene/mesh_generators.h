// The mesh operators: Plane and Cube generate subdivided quads, MeshTransform bakes a
// translate-rotate-scale matrix into a copy of its input mesh, SimpleMesh holds a mesh stored
// in the project stream (made by the stored-mesh builder for ExternalScene). None of them
// draws.
//
// Generated meshes are quads only, opaque black, with texture-coordinate set 0 filled, set 1
// at (0, 0), and flat normals. A segment count is a number of grid lines: n lines, n - 1 cells.
#pragma once

#include <cstddef>
#include <memory>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/mesh.h"

namespace halvik {

struct StoredScene;

// Quads in the plane y = 0, x spanning size.x and z spanning size.y, centred on the origin;
// row by row along z, columns along x.
class Plane : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 58;
  static constexpr const char* kClassName = "Plane";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Plane() { bindClass(*this); }

  Vector2IntOperator segments;
  Vector2FloatOperator size;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Plane> kPayload[] = {
      Field<Plane>{&Plane::segments, "segments", Int2{2, 2}}.within(
          2, kUnbounded, "fewer than 2 grid lines make no cells, so no mesh"),
      {&Plane::size, "size", {1, 1}},
  };

  void compute() override;
};

// A box centred on the origin whose texture is read as a cross three columns wide and four
// rows high (see the face table in compute).
class Cube : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 51;
  static constexpr const char* kClassName = "Cube";
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Cube() { bindClass(*this); }

  Vector3IntOperator segments;
  Vector3FloatOperator size;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Cube> kPayload[] = {
      Field<Cube>{&Cube::segments, "segments", Int3{2, 2, 2}}.within(
          2, kUnbounded, "fewer than 2 grid lines make no cells, so no mesh"),
      {&Cube::size, "size", {1, 1, 1}},
  };

  void compute() override;
};

// One input, a mesh operator. Positions and normals follow the input on every recompute;
// colours and texture coordinates are copied only when an array's count changes.
class MeshTransform : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 55;
  static constexpr const char* kClassName = "MeshTransform";
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr InputSlot kInputs[] = {{"mesh", OperatorFamily::Mesh, InputSlot::One}};

  MeshTransform() { bindClass(*this); }

  Vector3FloatOperator translation;
  Vector3FloatOperator rotation;  // radians
  Vector3FloatOperator scale;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<MeshTransform> kPayload[] = {
      {&MeshTransform::translation, "translation", {0, 0, 0}},
      {&MeshTransform::rotation, "rotation", {0, 0, 0}},
      {&MeshTransform::scale, "scale", {1, 1, 1}},
  };

  void compute() override;
};

// A stored mesh: filled once by its ExternalScene, never changed. Its compute does nothing and
// its dirty flag stays set.
class SimpleMesh : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = -1;
  static constexpr const char* kClassName = "SimpleMesh";
  // Not a class of the catalogue: it names itself.
  int32_t typeId() const override { return kTypeId; }
};

// Segment counts whose cells would need more quads than this give an empty mesh instead of
// an allocation that cannot succeed.
constexpr int64_t kMaxGeneratedQuads = int64_t(1) << 22;

// Builds the SimpleMesh of stored object `object`: a face of exactly 3 corners becomes a
// triangle, any other face a quad of its first four corners (missing corners keep the default
// vertex). The first corner fixes the object's number of texture-coordinate sets; a corner
// that disagrees, or more than 2 sets, fails the build (null). Indices outside their lists
// leave the default value of that vertex field (a face index outside the list adds no face);
// untrusted scenes are rejected before this by validateStoredScene.
std::unique_ptr<SimpleMesh> buildStoredMesh(const StoredScene& scene, size_t object);

}  // namespace halvik
