// The round shapes against plain geometry: face counts, closed surfaces wound the same way
// throughout (each edge met once in each direction), a volume that is positive (the faces
// look out) and near the shape's own, vertex normals of unit length on the outer side of
// their face, texture coordinates within the unit square, and the counts that build nothing.
#include "scene/shape_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#include "support/case_name.h"

namespace halvik {
namespace {

constexpr double kPi = std::numbers::pi;

using Key = std::tuple<float, float, float>;
Key keyOf(Vector3 v) {
  return {v.x, v.y, v.z};
}

struct Face {
  std::vector<const MeshVertex*> corners;
};

std::vector<Face> facesOf(const MeshData& mesh) {
  std::vector<Face> faces;
  for (const MeshTriangle& t : mesh.triangles) faces.push_back({{&t.v[0], &t.v[1], &t.v[2]}});
  for (const MeshQuad& q : mesh.quads) faces.push_back({{&q.v[0], &q.v[1], &q.v[2], &q.v[3]}});
  return faces;
}

// Directed edges by count; a closed, consistently wound surface has each once and its
// reverse once.
std::map<std::pair<Key, Key>, int> directedEdges(const MeshData& mesh) {
  std::map<std::pair<Key, Key>, int> edges;
  for (const Face& f : facesOf(mesh)) {
    for (size_t i = 0; i < f.corners.size(); ++i) {
      const Key a = keyOf(f.corners[i]->position);
      const Key b = keyOf(f.corners[(i + 1) % f.corners.size()]->position);
      ++edges[{a, b}];
    }
  }
  return edges;
}

// Edges that no face meets in the other direction (the rim of an open surface), or -1 when
// an edge is met twice the same way (faces wound against each other).
int openEdges(const MeshData& mesh) {
  const auto edges = directedEdges(mesh);
  int open = 0;
  for (const auto& [edge, count] : edges) {
    if (count != 1) return -1;
    if (!edges.count({edge.second, edge.first})) ++open;
  }
  return open;
}

double dot(Vector3 a, Vector3 b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
Vector3 minus(Vector3 a, Vector3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The volume enclosed, by the divergence theorem over a fan of each face: positive when the
// faces wind counter-clockwise seen from outside.
double signedVolume(const MeshData& mesh) {
  double volume = 0.0;
  for (const Face& f : facesOf(mesh)) {
    const Vector3 a = f.corners[0]->position;
    for (size_t i = 1; i + 1 < f.corners.size(); ++i)
      volume += dot(a, cross(f.corners[i]->position, f.corners[i + 1]->position)) / 6.0;
  }
  return volume;
}

struct ShapeCase {
  const char* name;
  std::function<std::unique_ptr<MeshOperator>()> make;
  int quads, triangles;
  int open;       // edges of the rim
  double volume;  // of the smooth shape (the faces' is a little less); NAN: not checked
  double volumeTolerance;
};

template <class T>
std::function<std::unique_ptr<MeshOperator>()> shape(std::function<void(T&)> set) {
  return [set] {
    auto op = std::make_unique<T>();
    set(*op);
    return op;
  };
}

// A Lathe over constant radii; the float operators it reads live as long as the test.
std::function<std::unique_ptr<MeshOperator>()> lathe(std::vector<float> radii, Int2 segments,
                                                     float height = 1.0f) {
  return [=] {
    static std::vector<std::unique_ptr<FloatOperator>> keep;
    auto op = std::make_unique<Lathe>();
    op->segments.setValue(segments);
    op->height.setValue(height);
    for (const float r : radii) {
      keep.push_back(std::make_unique<FloatOperator>(r));
      op->connectInput(keep.back().get());
    }
    return std::unique_ptr<MeshOperator>(std::move(op));
  };
}

const ShapeCase kShapes[] = {
    {"SphereDefault", shape<Sphere>([](Sphere&) {}), 24 * 14, 2 * 24, 0, 4.0 / 3.0 * kPi * 0.125,
     0.03},
    {"SphereFine", shape<Sphere>([](Sphere& s) {
       s.segments.setValue({96, 64});
       s.radius.setValue(2.0f);
     }),
     96 * 62, 2 * 96, 0, 4.0 / 3.0 * kPi * 8.0, 0.002},
    {"SphereCoarsest", shape<Sphere>([](Sphere& s) {
       s.segments.setValue({3, 2});
     }),
     0, 6, 0, NAN, 0},
    {"TorusDefault", shape<Torus>([](Torus&) {}), 32 * 16, 0, 0, 2 * kPi* kPi * 0.5 * 0.04, 0.04},
    {"TorusFine", shape<Torus>([](Torus& t) {
       t.segments.setValue({128, 64});
       t.radii.setValue({1.5f, 0.25f});
     }),
     128 * 64, 0, 0, 2 * kPi* kPi * 1.5 * 0.0625, 0.003},
    {"CylinderClosed", shape<Cylinder>([](Cylinder& c) {
       c.segments.setValue({64, 3});
     }),
     64 * 3, 2 * 64, 0, kPi * 0.25, 0.005},
    {"CylinderOpen", shape<Cylinder>([](Cylinder& c) {
       c.segments.setValue({16, 2});
       c.caps.setValue(0);
     }),
     32, 0, 32, NAN, 0},
    {"Cone", shape<Cylinder>([](Cylinder& c) {
       c.segments.setValue({64, 4});
       c.radii.setValue({1.0f, 0.0f});
       c.height.setValue(3.0f);
     }),
     64 * 3, 64 + 64, 0, kPi * 1.0 * 3.0 / 3.0, 0.005},
    {"UpsideDownCone", shape<Cylinder>([](Cylinder& c) {
       c.segments.setValue({64, 1});
       c.radii.setValue({0.0f, 1.0f});
     }),
     0, 64 + 64, 0, kPi / 3.0, 0.005},
    {"Frustum", shape<Cylinder>([](Cylinder& c) {
       c.segments.setValue({128, 2});
       c.radii.setValue({1.0f, 0.5f});
       c.height.setValue(2.0f);
     }),
     256, 256, 0, kPi * 2.0 / 3.0 * (1.0 + 0.5 + 0.25), 0.002},
    {"LatheOfEqualRadiiIsACylinder", lathe({0.5f, 0.5f}, {64, 3}), 64 * 3, 2 * 64, 0, kPi * 0.25,
     0.005},
    {"LatheNarrowingToAPointIsACone", lathe({1.0f, 0.0f}, {64, 8}, 3.0f), 64 * 7, 64 + 64, 0, kPi,
     0.005},
    {"Vase", lathe({0.3f, 0.6f, 0.25f, 0.4f}, {48, 40}, 2.0f), 48 * 40, 2 * 48, 0, NAN, 0},
    {"Trefoil", shape<TorusKnot>([](TorusKnot&) {}), 192 * 12, 0, 0, NAN, 0},
    {"CinquefoilStar", shape<TorusKnot>([](TorusKnot& k) {
       k.windings.setValue({3, 5});
       k.segments.setValue({300, 8});
     }),
     300 * 8, 0, 0, NAN, 0},
    {"KnotThatIsARing", shape<TorusKnot>([](TorusKnot& k) {
       k.windings.setValue({1, 0});
       k.segments.setValue({200, 40});
       k.radius.setValue(3.0f);
       k.tubeRadius.setValue(0.5f);
     }),
     8000, 0, 0, 2 * kPi* kPi * 3.0 * 0.25, 0.005},
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class ShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, CountsClosednessVolumeNormalsAndTextureCoordinates) {
  const ShapeCase& c = GetParam();
  const std::unique_ptr<MeshOperator> op = c.make();
  op->compute();
  const MeshData& mesh = op->mesh;
  EXPECT_EQ(mesh.quadCount(), c.quads);
  EXPECT_EQ(mesh.triangleCount(), c.triangles);
  EXPECT_EQ(openEdges(mesh), c.open);

  const double volume = signedVolume(mesh);
  EXPECT_GT(volume, 0.0) << "faces wind inwards";
  if (!std::isnan(c.volume)) {
    EXPECT_NEAR(volume / c.volume, 1.0, c.volumeTolerance);
  }

  int inward = 0, notUnit = 0, outsideUnitSquare = 0;
  for (const Face& f : facesOf(mesh)) {
    const Vector3 a = f.corners[0]->position;
    const Vector3 face = cross(minus(f.corners[1]->position, a),
                               minus(f.corners[f.corners.size() - 1]->position, a));
    for (const MeshVertex* v : f.corners) {
      if (dot(face, v->normal) <= 0.0) ++inward;
      if (std::abs(dot(v->normal, v->normal) - 1.0) > 1e-5) ++notUnit;
      const Float2 uv = v->uv[0];
      if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1) ++outsideUnitSquare;
    }
  }
  EXPECT_EQ(inward, 0) << "vertex normals on the inner side of their face";
  EXPECT_EQ(notUnit, 0);
  EXPECT_EQ(outsideUnitSquare, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, testing::ValuesIn(kShapes), test::CaseName());

// The sphere's normals are its positions over the radius, so it shades as a ball does.
TEST(SphereTest, NormalsPointAwayFromTheCentre) {
  Sphere s;
  s.radius.setValue(3.0f);
  s.compute();
  for (const Face& f : facesOf(s.mesh)) {
    for (const MeshVertex* v : f.corners) {
      EXPECT_NEAR(v->normal.x * 3.0f, v->position.x, 1e-5f);
      EXPECT_NEAR(v->normal.y * 3.0f, v->position.y, 1e-5f);
      EXPECT_NEAR(v->normal.z * 3.0f, v->position.z, 1e-5f);
    }
  }
}

// The knot's tube keeps its radius from the centre line all the way round.
TEST(TorusKnotTest, ReachesItsRadiusAndNoFurther) {
  TorusKnot k;
  k.radius.setValue(1.5f);
  k.tubeRadius.setValue(0.25f);
  k.compute();
  double reach = 0.0;
  for (const Face& f : facesOf(k.mesh)) {
    for (const MeshVertex* v : f.corners)
      reach = std::max(reach, std::hypot(double(v->position.x), double(v->position.z)));
  }
  EXPECT_NEAR(reach, 1.5 + 0.25, 0.01);
}

struct EmptyCase {
  const char* name;
  std::function<std::unique_ptr<MeshOperator>()> make;
};

const EmptyCase kEmpty[] = {
    {"SphereOfTwoAround", shape<Sphere>([](Sphere& s) {
       s.segments.setValue({2, 8});
     })},
    {"SphereOfOneRow", shape<Sphere>([](Sphere& s) {
       s.segments.setValue({8, 1});
     })},
    {"SphereOfNegativeCounts", shape<Sphere>([](Sphere& s) {
       s.segments.setValue({-8, -8});
     })},
    {"SphereTooFine", shape<Sphere>([](Sphere& s) {
       s.segments.setValue({1 << 16, 1 << 16});
     })},
    {"TorusOfTwoRoundTheTube", shape<Torus>([](Torus& t) {
       t.segments.setValue({8, 2});
     })},
    {"CylinderOfNoRows", shape<Cylinder>([](Cylinder& c) {
       c.segments.setValue({8, 0});
     })},
    {"CylinderOfNoRadius", shape<Cylinder>([](Cylinder& c) {
       c.radii.setValue({0, -1});
     })},
    {"LatheOfOneRadius", lathe({0.5f}, {16, 4})},
    {"LatheOfNoRadius", lathe({0.0f, 0.0f, 0.0f}, {16, 4})},
    {"KnotWithoutWindings", shape<TorusKnot>([](TorusKnot& k) {
       k.windings.setValue({0, 0});
     })},
    {"KnotOfZeroSegments", shape<TorusKnot>([](TorusKnot& k) {
       k.segments.setValue({0, 0});
     })},
};

class EmptyShapeTest : public testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyShapeTest, BuildsNothing) {
  const std::unique_ptr<MeshOperator> op = GetParam().make();
  op->compute();
  EXPECT_EQ(op->mesh.quadCount(), 0);
  EXPECT_EQ(op->mesh.triangleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, EmptyShapeTest, testing::ValuesIn(kEmpty), test::CaseName());

// A change of a parameter rebuilds the mesh in place of the old one.
TEST(ShapeTest, ARecomputeReplacesTheMesh) {
  Torus t;
  t.compute();
  EXPECT_EQ(t.mesh.quadCount(), 32 * 16);
  t.segments.setValue({4, 3});
  t.compute();
  EXPECT_EQ(t.mesh.quadCount(), 12);
  t.segments.setValue({4, 2});
  t.compute();
  EXPECT_EQ(t.mesh.quadCount(), 0);
}

}  // namespace
}  // namespace halvik
