// Mesh data and drawing: the 44-byte vertex handed to GL with a stride of 44, the triangle and
// quad arrays every mesh operator owns, the mesh operator base, flat normals, the bounding box
// and the client-side-array draw. Meshes do not draw themselves: MeshToScene and the instancer
// call drawMesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/value_types.h"
#include "graph/operator.h"
#include "graph/operator_class.h"
#include "scene/math.h"

namespace halvik {

// The layout is a format: GL reads the arrays with a stride of 44 at these offsets.
struct MeshVertex {
  Vector3 position{0, 0, 0};
  Vector3 normal{0, 0, 1};
  Color color{0, 0, 0, 255};
  Float2 uv[2]{};  // texture-coordinate sets 0 and 1
};
static_assert(sizeof(MeshVertex) == 44);
static_assert(offsetof(MeshVertex, position) == 0);
static_assert(offsetof(MeshVertex, normal) == 12);
static_assert(offsetof(MeshVertex, color) == 24);
static_assert(offsetof(MeshVertex, uv) == 28);

// A quad's vertices follow its outline, as GL_QUADS expects.
struct MeshTriangle {
  MeshVertex v[3];
};
struct MeshQuad {
  MeshVertex v[4];
};
static_assert(sizeof(MeshTriangle) == 132);
static_assert(sizeof(MeshQuad) == 176);

// Exactly as many records as the counts say; a rebuild replaces the arrays, so pointers into
// them do not survive a compute.
struct MeshData {
  std::vector<MeshTriangle> triangles;
  std::vector<MeshQuad> quads;

  int32_t triangleCount() const { return int32_t(triangles.size()); }
  int32_t quadCount() const { return int32_t(quads.size()); }
  void clear() {
    triangles = {};
    quads = {};
  }
};

class MeshOperator : public Operator {
 public:
  static constexpr OperatorFamily kFamily = OperatorFamily::Mesh;

  MeshData mesh;

  // The axis-aligned box of all vertex positions as its minimum corner and extent. An empty
  // mesh gives zeros without computing; otherwise the mesh is computed first. The mesh is only
  // read.
  virtual void bounds(Vector3& min, Vector3& size);
};

// Gives every vertex of each face the flat normal of its face (right-hand rule).
void computeFaceNormals(MeshData& mesh);

// Draws the triangles then the quads from client-side arrays with texture-coordinate set
// uvSet (0 or 1). The texture-coordinate array itself is enabled by whoever binds a texture.
void drawMesh(const MeshData& mesh, int32_t uvSet);

}  // namespace halvik
