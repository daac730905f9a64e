// Mesh modifiers: each takes one mesh and gives a changed copy of it. MeshDisplace moves the
// vertices along their normals by noise or by a bitmap's brightness, MeshNormals recomputes
// the normals smooth or flat, MeshSubdivide splits every face into four. They draw nothing;
// a missing or wrongly wired mesh input gives an empty mesh.
//
// Smooth normals are shared by every vertex at one position (exactly the same coordinates):
// the sum of the normals of the faces around it, each weighted by its area, made unit. The
// seams of the generated shapes are exact, so they shade without a line.
#pragma once

#include <cstdint>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "scene/mesh.h"

namespace halvik {

// Smooth normals for the whole mesh (see above); a vertex whose faces have no area keeps
// its normal.
void computeSmoothNormals(MeshData& mesh);

// Vertices moved along their normals by amount times the displacement: noise of the
// position (-1 .. 1, features `scale` per unit, moved by offset) or the brightness of the
// bitmap input at the vertex's texture coordinates of set 0 (0 .. 1, the bitmap repeating,
// read between pixels; vertices at one position, as at a seam or a pole, move by the mean of
// theirs, so a closed mesh stays closed). Then the normals are recomputed as `normals` says.
class MeshDisplace : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1010;
  static constexpr const char* kClassName = "MeshDisplace";
  static constexpr InputSlot kInputs[] = {{"mesh", OperatorFamily::Mesh, InputSlot::One},
                                          {"bitmap", OperatorFamily::Bitmap, InputSlot::Optional}};
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr NamedValue kSourceNames[] = {{0, "noise"}, {1, "bitmap"}};
  static constexpr NamedValue kNormalNames[] = {{0, "kept"}, {1, "smooth"}, {2, "flat"}};

  MeshDisplace() { bindClass(*this); }

  IntOperator source;
  FloatOperator amount;
  FloatOperator scale;
  Vector3FloatOperator offset;
  IntOperator seed;
  IntOperator normals;

  static constexpr Field<MeshDisplace> kPayload[] = {
      {&MeshDisplace::source, "source", 0, kSourceNames},
      {&MeshDisplace::amount, "amount", 0.1f},
      Field<MeshDisplace>{&MeshDisplace::scale, "scale", 2.0f}.onlyWhen("source", {0}),
      Field<MeshDisplace>{&MeshDisplace::offset, "offset", {0, 0, 0}}.onlyWhen("source", {0}),
      Field<MeshDisplace>{&MeshDisplace::seed, "seed", 0}.onlyWhen("source", {0}),
      {&MeshDisplace::normals, "normals", 1, kNormalNames},
  };

  void compute() override;
};

// The input mesh with its normals recomputed: smooth (shared where positions meet) or flat
// (each face its own).
class MeshNormals : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1011;
  static constexpr const char* kClassName = "MeshNormals";
  static constexpr InputSlot kInputs[] = {{"mesh", OperatorFamily::Mesh, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;
  static constexpr NamedValue kModeNames[] = {{0, "smooth"}, {1, "flat"}};

  MeshNormals() { bindClass(*this); }

  IntOperator mode;

  static constexpr Field<MeshNormals> kPayload[] = {
      {&MeshNormals::mode, "mode", 0, kModeNames},
  };

  void compute() override;
};

// Every face split into four, `levels` times over: a quad at the midpoints of its edges and
// its centre, a triangle at the midpoints of its edges. Every vertex value is interpolated
// (normals made unit again); the shape stays as it was, ready for MeshDisplace. Levels that
// would pass kMaxGeneratedQuads faces stop at the last level within it.
class MeshSubdivide : public MeshOperator {
 public:
  static constexpr int32_t kTypeId = 1012;
  static constexpr const char* kClassName = "MeshSubdivide";
  static constexpr InputSlot kInputs[] = {{"mesh", OperatorFamily::Mesh, InputSlot::One}};
  static constexpr InputCount kInputCount = InputCount::Exact;

  MeshSubdivide() { bindClass(*this); }

  IntOperator levels;

  static constexpr Field<MeshSubdivide> kPayload[] = {
      Field<MeshSubdivide>{&MeshSubdivide::levels, "levels", 1}.within(
          0, 6, "0 or less copies the mesh unchanged; more than 6 is more faces than can be drawn"),
  };

  void compute() override;
};

}  // namespace halvik
