/*
 * Checks mesh operators by their exact output: face normals, bounds, the quads of Plane and Cube,
 * and the vertices MeshTransform derives from its input. The generator tests set parameters, call
 * compute and then read the arrays in the public mesh member. Setting a parameter marks the
 * operator dirty, and a clean Plane keeps its arrays as they are. Vertices are looked up by index,
 * so quad and corner order are part of what is expected.
 */
#include "scene/mesh_generators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

#include "support/case_name.h"

namespace halvik {
namespace {

// Allows an absolute error per component, for results that pass through a rotation and can't be
// expected to match exactly.
void expectNear(Vector3 v, Vector3 expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

MeshQuad quadThrough(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
  MeshQuad q;
  q.v[0].position = a;
  q.v[1].position = b;
  q.v[2].position = c;
  q.v[3].position = d;
  return q;
}

// ---- Normals and bounds ----

TEST(FaceNormalsTest, CounterClockwiseQuadFacesOut) {
  // The first quad's leading edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1). The
  // second lists the same corners in reverse, which flips it.
  MeshData data;
  data.quads.push_back(quadThrough({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}));
  data.quads.push_back(quadThrough({0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}));
  computeFaceNormals(data);
  for (const MeshVertex& v : data.quads[0].v) EXPECT_EQ(v.normal, Vector3(0, 0, 1));
  for (const MeshVertex& v : data.quads[1].v) EXPECT_EQ(v.normal, Vector3(0, 0, -1));
}

TEST(FaceNormalsTest, TriangleNormalIsUnitLength) {
  MeshData data;
  // Edges (0, 0, 3) and (3, 0, 0) have the cross product (0, 9, 0), so only a normalised result
  // passes.
  MeshTriangle t;
  t.v[0].position = {0, 0, 0};
  t.v[1].position = {0, 0, 3};
  t.v[2].position = {3, 0, 0};
  data.triangles.push_back(t);
  computeFaceNormals(data);
  for (const MeshVertex& v : data.triangles[0].v) EXPECT_EQ(v.normal, Vector3(0, 1, 0));
}

// Counts compute calls instead of building anything, so its mesh stays empty.
class CountingMesh : public SimpleMesh {
 public:
  void compute() override { ++computes; }
  int computes = 0;
};

TEST(BoundsTest, EmptyMeshGivesZerosWithoutComputing) {
  CountingMesh mesh;
  Vector3 min(1, 1, 1), size(1, 1, 1);
  mesh.bounds(min, size);
  EXPECT_EQ(min, Vector3(0, 0, 0));
  EXPECT_EQ(size, Vector3(0, 0, 0));
  EXPECT_EQ(mesh.computes, 0);
}

TEST(BoundsTest, BoxOfTheScaledCubeLeavesItsVerticesAlone) {
  Cube cube;
  cube.size.setValue({2, 4, 6});
  cube.compute();
  // Copied first, so that memcmp can compare whole records bit for bit afterwards; the size check
  // before it keeps the read within both arrays.
  const std::vector<MeshQuad> before = cube.mesh.quads;
  Vector3 min, size;
  cube.bounds(min, size);
  EXPECT_EQ(min, Vector3(-1, -2, -3));
  EXPECT_EQ(size, Vector3(2, 4, 6));
  ASSERT_EQ(cube.mesh.quads.size(), before.size());
  EXPECT_EQ(std::memcmp(cube.mesh.quads.data(), before.data(), before.size() * sizeof(MeshQuad)),
            0);
}

TEST(BoundsTest, ComputesADirtyGeneratorFirst) {
  Plane plane;
  plane.compute();
  plane.size.setValue({4, 2});  // dirty again, old arrays still there
  Vector3 min, size;
  plane.bounds(min, size);
  // The arrays of the first compute would have given a corner of (-0.5, 0, -0.5) instead.
  EXPECT_EQ(min, Vector3(-2, 0, -1));
  EXPECT_EQ(size, Vector3(4, 0, 2));
}

// ---- Plane ----

TEST(PlaneTest, DefaultIsOneUpwardQuad) {
  Plane plane;
  plane.compute();
  ASSERT_EQ(plane.mesh.quadCount(), 1);
  EXPECT_EQ(plane.mesh.triangleCount(), 0);
  // Front left, front right, back right, back left: counter-clockwise seen from above, hence the
  // normal +y.
  const Vector3 positions[4] = {
      {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}};
  const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    const MeshVertex& v = plane.mesh.quads[0].v[i];
    EXPECT_EQ(v.position, positions[i]) << i;
    EXPECT_EQ(v.uv[0].x, uvs[i][0]) << i;
    EXPECT_EQ(v.uv[0].y, uvs[i][1]) << i;
    EXPECT_EQ(v.uv[1].x, 0.0f);
    EXPECT_EQ(v.uv[1].y, 0.0f);
    EXPECT_EQ(v.normal, Vector3(0, 1, 0));
    EXPECT_EQ(v.color, rgba(0, 0, 0, 255));
  }
}

TEST(PlaneTest, CellsRunAlongXWithinEachRow) {
  Plane plane;
  // Segments count grid lines, not cells: (3 - 1) * (4 - 1) = 6 quads, each 1 by 1 here.
  plane.segments.setValue({3, 4});
  plane.size.setValue({2, 3});
  plane.compute();
  ASSERT_EQ(plane.mesh.quadCount(), 6);
  const MeshQuad& q0 = plane.mesh.quads[0];
  EXPECT_EQ(q0.v[3].position, Vector3(-1, 0, -1.5f));
  EXPECT_EQ(q0.v[1].position, Vector3(0, 0, -0.5f));
  const MeshQuad& q1 = plane.mesh.quads[1];
  EXPECT_EQ(q1.v[3].position, Vector3(0, 0, -1.5f));
  EXPECT_EQ(q1.v[1].position, Vector3(1, 0, -0.5f));
}

struct EmptyPlaneCase {
  const char* name;
  Int2 segments;
};

class EmptyPlaneTest : public testing::TestWithParam<EmptyPlaneCase> {};

TEST_P(EmptyPlaneTest, HasNoQuads) {
  Plane plane;
  plane.segments.setValue(GetParam().segments);
  plane.compute();
  EXPECT_EQ(plane.mesh.quadCount(), 0);
}

// Fewer than two lines in a direction leave no cells. The product alone can't show that for
// negative counts, as (-3 - 1) * (-3 - 1) = 16. In the last case 99999 * 99999 = 9999800001
// doesn't fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyPlaneTest,
                         testing::Values(EmptyPlaneCase{"OneLineAcross", {1, 5}},
                                         EmptyPlaneCase{"OneLineDeep", {5, 1}},
                                         EmptyPlaneCase{"NoLinesEitherWay", {0, 0}},
                                         EmptyPlaneCase{"NegativeBothWays", {-3, -3}},
                                         EmptyPlaneCase{"TooManyCells", {100000, 100000}}),
                         test::CaseName());

TEST(PlaneTest, RebuildsOnlyWhenDirty) {
  Plane plane;
  plane.compute();
  // Marks the built array with a position outside the plane; it survives only if nothing is
  // rebuilt.
  plane.mesh.quads[0].v[0].position = Vector3(7, 7, 7);
  plane.compute();
  EXPECT_EQ(plane.mesh.quads[0].v[0].position, Vector3(7, 7, 7));
  // Equal to the default size: setting a parameter marks the plane dirty even without a change.
  plane.size.setValue({1, 1});
  plane.compute();
  EXPECT_EQ(plane.mesh.quads[0].v[0].position, Vector3(-0.5f, 0, 0.5f));
}

// ---- Cube ----

const Vector3 kBack(0, 0, -1), kFront(0, 0, 1), kLeft(-1, 0, 0), kRight(1, 0, 0), kBottom(0, -1, 0),
    kTop(0, 1, 0);

TEST(CubeTest, DefaultHasSixFacesInOrder) {
  Cube cube;
  cube.compute();
  ASSERT_EQ(cube.mesh.quadCount(), 6);
  const Vector3 order[6] = {kBack, kFront, kLeft, kRight, kBottom, kTop};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cube.mesh.quads[size_t(i)].v[0].normal, order[i]) << i;
  const MeshVertex& first = cube.mesh.quads[0].v[0];
  EXPECT_EQ(first.position, Vector3(0.5f, -0.5f, -0.5f));
  EXPECT_EQ(first.uv[0].x, 0.666f);
  EXPECT_EQ(first.uv[0].y, 0.0f);
}

TEST(CubeTest, TextureCrossEdges) {
  Cube cube;
  cube.compute();
  // Back face: the middle column starts at 0.333 as a float.
  EXPECT_EQ(cube.mesh.quads[0].v[1].uv[0].x, 0.333f);
  // Right face: its far edge is 0.666 + 0.333, not 1.
  EXPECT_EQ(cube.mesh.quads[3].v[2].uv[0].x, float(0.666 + double(0.333f)));
  // Bottom face reaches v = 1, top face spans 0.25 to 0.5.
  EXPECT_EQ(cube.mesh.quads[4].v[0].uv[0].y, 1.0f);
  EXPECT_EQ(cube.mesh.quads[5].v[2].uv[0].y, 0.25f);
  EXPECT_EQ(cube.mesh.quads[5].v[0].uv[0].y, 0.5f);
}

TEST(CubeTest, SubdividedCubeOrdersRowsThenCaps) {
  Cube cube;
  // These are 2, 3 and 4 cells along x, y and z: 2 * 3 * 2 = 12 back and front quads, 3 * 4 * 2 =
  // 24 left and right, 2 * 4 * 2 = 16 caps, together 52.
  cube.segments.setValue({3, 4, 5});
  cube.compute();
  ASSERT_EQ(cube.mesh.quadCount(), 52);
  std::vector<Vector3> expected;
  // Each of the three rows adds 2 * 2 + 4 * 2 = 12 quads, so the caps start at index 36.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) expected.insert(expected.end(), {kBack, kFront});
    for (int k = 0; k < 4; ++k) expected.insert(expected.end(), {kLeft, kRight});
  }
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 2; ++j) expected.insert(expected.end(), {kBottom, kTop});
  }
  for (size_t q = 0; q < 52; ++q) EXPECT_EQ(cube.mesh.quads[q].v[0].normal, expected[q]) << q;
  // Caps: Z outer, X inner. Quad 38 is the bottom quad of cell (k 0, j 1).
  EXPECT_EQ(cube.mesh.quads[38].v[1].position, Vector3(0, -0.5f, -0.25f));
  EXPECT_EQ(cube.mesh.quads[38].v[0].position, Vector3(0.5f, -0.5f, -0.25f));
}

// ---- MeshTransform ----

std::unique_ptr<SimpleMesh> oneTriangle(Float2 uv) {
  // Only vertex 0 is filled in. The caller owns the mesh and must keep it alive while it serves as
  // an input.
  auto mesh = std::make_unique<SimpleMesh>();
  MeshTriangle t;
  t.v[0].position = {1, 0, 0};
  t.v[0].normal = {0, 0, 1};
  t.v[0].uv[0] = uv;
  mesh->mesh.triangles.push_back(t);
  return mesh;
}

TEST(MeshTransformTest, ScalesRotatesThenTranslates) {
  auto source = oneTriangle({0.5f, 0.5f});
  MeshTransform transform;
  transform.connectInput(source.get());
  // The position goes from (1, 0, 0) to (2, 0, 0), turns to (0, 2, 0) and moves to (1, 4, 3). The
  // normal is scaled and turned, but neither moved nor brought back to unit length.
  transform.scale.setValue({2, 2, 2});
  transform.rotation.setValue({0, 0, std::numbers::pi_v<float> / 2});
  transform.translation.setValue({1, 2, 3});
  transform.compute();
  ASSERT_EQ(transform.mesh.triangleCount(), 1);
  const MeshVertex& v = transform.mesh.triangles[0].v[0];
  expectNear(v.position, {1, 4, 3});
  expectNear(v.normal, {0, 0, 2});
}

TEST(MeshTransformTest, KeepsTexCoordsWhileCountsStayEqual) {
  auto source = oneTriangle({0.5f, 0.5f});
  MeshTransform transform;
  transform.connectInput(source.get());
  transform.compute();
  // These writes bypass the parameters, so the translation change below is what makes the
  // transform dirty. With the count still 1, compute refreshes the position but keeps the old
  // texture coordinates.
  source->mesh.triangles[0].v[0].uv[0] = Float2{0.9f, 0.9f};
  source->mesh.triangles[0].v[0].position = {5, 0, 0};
  transform.translation.setValue({0, 1, 0});
  transform.compute();
  const MeshVertex& v = transform.mesh.triangles[0].v[0];
  EXPECT_EQ(v.position, Vector3(5, 1, 0));
  EXPECT_EQ(v.uv[0].x, 0.5f);

  // A change of count copies the records anew.
  source->mesh.triangles.push_back(source->mesh.triangles[0]);
  transform.translation.setValue({0, 0, 0});
  transform.compute();
  ASSERT_EQ(transform.mesh.triangleCount(), 2);
  EXPECT_EQ(transform.mesh.triangles[0].v[0].uv[0].x, 0.9f);
}

TEST(MeshTransformTest, WithoutOneMeshInputIsEmpty) {
  auto source = oneTriangle({0, 0});
  MeshTransform transform;
  transform.connectInput(source.get());
  transform.compute();
  ASSERT_EQ(transform.mesh.triangleCount(), 1);

  FloatOperator notAMesh(1.0f);
  // This adds a second input beside the mesh, and the triangle of the earlier compute has to go.
  transform.connectInput(&notAMesh);
  transform.translation.setValue({1, 0, 0});
  transform.compute();
  EXPECT_EQ(transform.mesh.triangleCount(), 0);

  // A single input of the wrong class also gives an empty mesh, and the operator still becomes
  // clean.
  MeshTransform wrongClass;
  wrongClass.connectInput(&notAMesh);
  wrongClass.compute();
  EXPECT_EQ(wrongClass.mesh.triangleCount(), 0);
  EXPECT_FALSE(wrongClass.isDirty());
}

TEST(MeshTransformTest, FollowsAGeneratorInput) {
  Plane plane;
  MeshTransform transform;
  transform.connectInput(&plane);
  transform.translation.setValue({0, 1, 0});
  // Nothing has computed the plane yet; the transform brings its input up to date itself.
  transform.compute();
  ASSERT_EQ(transform.mesh.quadCount(), 1);
  EXPECT_EQ(transform.mesh.quads[0].v[0].position, Vector3(-0.5f, 1, 0.5f));
  plane.segments.setValue({3, 2});  // invalidates the transform through its dependents
  EXPECT_TRUE(transform.isDirty());
  transform.compute();
  EXPECT_EQ(transform.mesh.quadCount(), 2);
}

}  // namespace
}  // namespace halvik
