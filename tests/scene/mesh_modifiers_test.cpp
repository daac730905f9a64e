// The mesh modifiers against plain geometry: smooth and flat normals of a cube and a sphere,
// subdivision that keeps the shape and closes as the input did, displacement by a bitmap's
// brightness (exact) and by noise (bounded, and the same at one position so a closed mesh
// stays closed), and the wiring that gives nothing.
#include "scene/mesh_modifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "bitmap/fills.h"
#include "scene/mesh_generators.h"
#include "scene/shape_generators.h"

namespace halvik {
namespace {

double length(Vector3 v) {
  return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

template <class Visit>
void forEachVertex(const MeshData& mesh, Visit visit) {
  for (const MeshTriangle& t : mesh.triangles)
    for (const MeshVertex& v : t.v) visit(v);
  for (const MeshQuad& q : mesh.quads)
    for (const MeshVertex& v : q.v) visit(v);
}

// Edges met by no face in the other direction; 0 for a closed, consistently wound mesh.
int openEdges(const MeshData& mesh) {
  using Key = std::tuple<float, float, float>;
  std::map<std::pair<Key, Key>, int> edges;
  const auto add = [&](const MeshVertex* v, int n) {
    for (int i = 0; i < n; ++i) {
      const Vector3 a = v[i].position, b = v[(i + 1) % n].position;
      ++edges[{{a.x, a.y, a.z}, {b.x, b.y, b.z}}];
    }
  };
  for (const MeshTriangle& t : mesh.triangles) add(t.v, 3);
  for (const MeshQuad& q : mesh.quads) add(q.v, 4);
  int open = 0;
  for (const auto& [edge, count] : edges)
    if (!edges.count({edge.second, edge.first})) ++open;
  return open;
}

TEST(MeshNormalsTest, SmoothCubeCornersPointAlongTheDiagonalsFlatOnesAlongTheFaces) {
  Cube cube;
  MeshNormals smooth;
  smooth.connectInput(&cube);
  smooth.compute();
  ASSERT_EQ(smooth.mesh.quadCount(), 6);
  const float d = float(1.0 / std::sqrt(3.0));
  forEachVertex(smooth.mesh, [&](const MeshVertex& v) {
    EXPECT_NEAR(v.normal.x, std::copysign(d, v.position.x), 1e-6f);
    EXPECT_NEAR(v.normal.y, std::copysign(d, v.position.y), 1e-6f);
    EXPECT_NEAR(v.normal.z, std::copysign(d, v.position.z), 1e-6f);
  });

  MeshNormals flat;
  flat.mode.setValue(1);
  flat.connectInput(&smooth);
  flat.compute();
  for (size_t f = 0; f < 6; ++f) {
    for (const MeshVertex& v : flat.mesh.quads[f].v)
      EXPECT_EQ(v.normal, cube.mesh.quads[f].v[0].normal);
  }
}

// Smooth normals of a flat-shaded sphere come out close to the sphere's own.
TEST(MeshNormalsTest, SmoothNormalsOfASphereAreNearlyRadial) {
  Sphere sphere;
  sphere.segments.setValue({48, 32});
  MeshNormals flat;
  flat.mode.setValue(1);
  flat.connectInput(&sphere);
  MeshNormals smooth;
  smooth.connectInput(&flat);
  smooth.compute();
  double worst = 0.0;
  forEachVertex(smooth.mesh, [&](const MeshVertex& v) {
    const double r = length(v.position);
    const double along =
        (v.normal.x * v.position.x + v.normal.y * v.position.y + v.normal.z * v.position.z) / r;
    worst = std::max(worst, 1.0 - along);
  });
  EXPECT_LT(worst, 1e-3);
}

TEST(MeshSubdivideTest, FourFacesForOneKeepingTheShapeAndItsClosedness) {
  Sphere sphere;
  sphere.segments.setValue({12, 8});
  MeshSubdivide split;
  split.levels.setValue(2);
  split.connectInput(&sphere);
  split.compute();
  EXPECT_EQ(split.mesh.quadCount(), 16 * 12 * 6);
  EXPECT_EQ(split.mesh.triangleCount(), 16 * 12 * 2);
  EXPECT_EQ(openEdges(split.mesh), 0);
  // Midpoints lie on the input's faces: never outside the sphere, normals unit.
  forEachVertex(split.mesh, [&](const MeshVertex& v) {
    EXPECT_LE(length(v.position), 0.5 + 1e-6);
    EXPECT_NEAR(length(v.normal), 1.0, 1e-5);
  });

  split.levels.setValue(0);
  split.compute();
  EXPECT_EQ(split.mesh.quadCount(), sphere.mesh.quadCount());
}

TEST(MeshSubdivideTest, StopsAtTheLastLevelWithinTheLimit) {
  Plane plane;
  plane.segments.setValue({257, 257});  // 65536 quads
  MeshSubdivide split;
  split.levels.setValue(6);
  split.connectInput(&plane);
  split.compute();
  EXPECT_EQ(split.mesh.quadCount(), 65536 * 64);
  EXPECT_LE(split.mesh.quadCount(), kMaxGeneratedQuads);
}

// A white bitmap moves every vertex of a sphere out by amount exactly; a black one leaves it.
TEST(MeshDisplaceTest, BitmapBrightnessMovesAlongTheNormals) {
  for (const auto& [colour, radius] :
       {std::pair{Color{255, 255, 255, 255}, 0.75}, std::pair{Color{0, 0, 0, 255}, 0.5}}) {
    Sphere sphere;
    Canvas canvas;
    canvas.storedSize = {8, 8};
    canvas.colour.setValue(colour);
    MeshDisplace displace;
    displace.source.setValue(1);
    displace.amount.setValue(0.25f);
    displace.connectInput(&sphere);
    displace.connectInput(&canvas);
    displace.compute();
    EXPECT_EQ(displace.mesh.quadCount(), sphere.mesh.quadCount());
    forEachVertex(displace.mesh,
                  [&](const MeshVertex& v) { EXPECT_NEAR(length(v.position), radius, 1e-5); });
  }
}

// A bitmap that does not tile (a ramp from left to right) differs at the seam and along the
// poles' rows: vertices at one position still move alike, so the sphere stays closed.
TEST(MeshDisplaceTest, BitmapThatDoesNotTileKeepsAClosedMeshClosed) {
  Sphere sphere;
  Canvas canvas;
  Gradient ramp;
  ramp.mode.setValue(2);
  ramp.start.setValue({0, 128});
  ramp.end.setValue({256, 128});
  ramp.startColour.setValue(Color{0, 0, 0, 255});
  ramp.endColour.setValue(Color{255, 255, 255, 255});
  ramp.connectInput(&canvas);
  MeshDisplace displace;
  displace.source.setValue(1);
  displace.amount.setValue(0.3f);
  displace.connectInput(&sphere);
  displace.connectInput(&ramp);
  displace.compute();
  EXPECT_EQ(openEdges(displace.mesh), 0);
  double lowest = 1.0, highest = 0.0;
  forEachVertex(displace.mesh, [&](const MeshVertex& v) {
    lowest = std::min(lowest, length(v.position));
    highest = std::max(highest, length(v.position));
  });
  EXPECT_GT(highest - lowest, 0.2) << "the ramp moves hardly anything";
}

// Noise moves a vertex by at most amount, moves vertices that share a position alike (the
// sphere stays closed), and changes with the offset.
TEST(MeshDisplaceTest, NoiseIsBoundedAndKeepsAClosedMeshClosed) {
  Sphere sphere;
  sphere.segments.setValue({32, 16});
  MeshDisplace displace;
  displace.amount.setValue(0.2f);
  displace.scale.setValue(3.0f);
  displace.connectInput(&sphere);
  displace.compute();
  EXPECT_EQ(openEdges(displace.mesh), 0);
  double lowest = 1.0, highest = 0.0;
  forEachVertex(displace.mesh, [&](const MeshVertex& v) {
    lowest = std::min(lowest, length(v.position));
    highest = std::max(highest, length(v.position));
  });
  EXPECT_GE(lowest, 0.3 - 1e-6);
  EXPECT_LE(highest, 0.7 + 1e-6);
  EXPECT_GT(highest - lowest, 0.05) << "the noise moves hardly anything";

  const Vector3 before = displace.mesh.quads[100].v[0].position;
  displace.offset.setValue({0.5f, 0, 0});
  displace.compute();
  EXPECT_NE(displace.mesh.quads[100].v[0].position, before);
}

// A mesh as given (a stored mesh's vertices can hold anything).
class GivenMesh : public MeshOperator {
 public:
  int32_t typeId() const override { return 9003; }
  void compute() override { markClean(); }
};

// Far positions and broken texture coordinates move vertices by finite amounts within the
// bounds, as near ones do.
TEST(MeshDisplaceTest, FarPositionsAndBrokenCoordinatesStayFinite) {
  GivenMesh given;
  MeshTriangle t;
  const float far = 3e12f;
  t.v[0].position = {far, -far, 0};
  t.v[1].position = {1, 2, 3};
  t.v[2].position = {NAN, 0, 0};
  t.v[0].uv[0] = {INFINITY, 0.5f};
  t.v[1].uv[0] = {-1e30f, 7.25f};
  t.v[2].uv[0] = {NAN, NAN};
  for (MeshVertex& v : t.v) v.normal = {0, 0, 1};
  given.mesh.triangles.push_back(t);
  for (const int source : {0, 1}) {
    Canvas canvas;
    MeshDisplace displace;
    displace.source.setValue(source);
    displace.normals.setValue(0);
    displace.connectInput(&given);
    displace.connectInput(&canvas);
    displace.compute();
    ASSERT_EQ(displace.mesh.triangleCount(), 1);
    for (int i = 0; i < 3; ++i) {
      const float moved = displace.mesh.triangles[0].v[i].position.z - t.v[i].position.z;
      EXPECT_LE(std::abs(moved), 0.1f + 1e-6f) << "source " << source << ", vertex " << i;
    }
  }
}

TEST(MeshModifierTest, WithoutAMeshInputTheMeshIsEmpty) {
  Canvas canvas;
  MeshDisplace displace;
  displace.connectInput(&canvas);
  displace.compute();
  EXPECT_EQ(displace.mesh.quadCount() + displace.mesh.triangleCount(), 0);
  MeshNormals normals;
  normals.compute();
  EXPECT_EQ(normals.mesh.quadCount(), 0);
}

}  // namespace
}  // namespace halvik
