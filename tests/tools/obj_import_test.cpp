// Wavefront OBJ import: a cube of quads and a nine-corner face become a stored scene that
// the ExternalScene builds (one object per o/g, white colour, one texture-coordinate set,
// quads kept, the nine-corner face split into triangles); faces of many corners as
// modelling programs write them (concave, rings, seams, repeated corners) split into
// triangles that cover them, drawn and read back; vertex colours; encodings and empty files.
#include "project/obj_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string_view>

#include "graph/project_loader.h"
#include "graph/timeline.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text.h"
#include "scene/external_scene.h"
#include "scene/mesh_generators.h"
#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

// The cube uses positions 1 to 8 and the nonagon adds 9 to 17. Its face counts back from the
// latest position, so -9 is position 9 and -1 is position 17. That face gives neither texture
// coordinates nor normals, which makes the import fill them in.
constexpr const char* kCubeAndNonagon = R"(# a unit cube of quads
o cube
v -0.5 -0.5 -0.5
v 0.5 -0.5 -0.5
v 0.5 0.5 -0.5
v -0.5 0.5 -0.5
v -0.5 -0.5 0.5
v 0.5 -0.5 0.5
v 0.5 0.5 0.5
v -0.5 0.5 0.5
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn -1 0 0
vn 1 0 0
vn 0 -1 0
vn 0 1 0
f 1/1/1 4/4/1 3/3/1 2/2/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 5/2/3 8/3/3 4/4/3
f 2/1/4 3/2/4 7/3/4 6/4/4
f 1/1/5 2/2/5 6/3/5 5/4/5
f 4/1/6 8/2/6 7/3/6 3/4/6
g nonagon
v 1 0 0
v 0.766 0.643 0
v 0.174 0.985 0
v -0.5 0.866 0
v -0.94 0.342 0
v -0.94 -0.342 0
v -0.5 -0.866 0
v 0.174 -0.985 0
v 0.766 -0.643 0
f -9 -8 -7 -6 -5 -4 -3 -2 -1
)";

class ObjImport : public test::ScratchFolder {};

TEST_F(ObjImport, CubeAndNonagonBecomeTwoObjectsWithWhiteColourAndOneTextureSet) {
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(importObj(kCubeAndNonagon, "shapes.obj", scene, error, &warnings)) << error;
  // An empty string means that the stored scene is valid.
  EXPECT_EQ(validateStoredScene(scene), "");
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(scene.objectCount(), 2u);
  ASSERT_EQ(scene.objectFaceList(0).size(), 6u);
  for (uint32_t face : scene.objectFaceList(0)) EXPECT_EQ(scene.faceCornerList(face).size(), 4u);
  // A face of n corners splits into n - 2 triangles, so nine corners give seven.
  ASSERT_EQ(scene.objectFaceList(1).size(), 7u);
  for (uint32_t face : scene.objectFaceList(1)) EXPECT_EQ(scene.faceCornerList(face).size(), 3u);
  // No v line gives a colour, so the corners share a single white entry.
  ASSERT_EQ(scene.colors.size(), 1u);
  EXPECT_EQ(scene.colors[0], (Color{255, 255, 255, 255}));
  // The nonagon's corners need a texture coordinate as well, although its face names none.
  for (size_t c = 0; c < scene.corners.size(); ++c) EXPECT_EQ(scene.cornerTex(c).size(), 1u);
}

TEST_F(ObjImport, TheExternalSceneBuildsTheQuadsAndTheTrianglesOfTheNineCornerFace) {
  // Written to the same folder as the project, which names it by a relative path.
  const std::string obj = write("shapes.obj", kCubeAndNonagon);
  const std::string project = write("scene.yaml", "main:\n  - ExternalScene: {obj: shapes.obj}\n");
  const ProjectFile file = readProjectFile(project, operatorCatalog(), true);
  ASSERT_NE(file.document, nullptr) << file.error;

  ProjectLoader loader(file.bytes, DisplaySettings{}, operatorCatalog());
  // Set before open() and load(), so that it holds for the whole load.
  loader.setPrecompute(false);
  // load() runs only if open() succeeded, and either failure is reported through the loader's
  // error().
  ASSERT_TRUE(loader.open() && loader.load()) << loader.error();
  Project loaded = loader.takeProject();
  // operators counts from 0, unlike the node numbers of a stream document. The cast gives null if
  // the operator is of another class.
  auto* external = dynamic_cast<ExternalScene*>(loaded.operators[0].get());
  ASSERT_NE(external, nullptr);
  ASSERT_EQ(external->meshCount(), 2);
  ASSERT_EQ(external->inputs.count(), 2);

  // A reference into the operator's data; it stays good because loaded, which owns the operator,
  // lives to the end of the test.
  const MeshData& cube = external->storedMesh(0)->mesh;
  EXPECT_EQ(cube.triangleCount(), 0);
  ASSERT_EQ(cube.quadCount(), 6);
  // The first face starts with 1/1/1, which is position (-0.5, -0.5, -0.5) and normal (0, 0, -1).
  const MeshVertex& first = cube.quads[0].v[0];
  EXPECT_FLOAT_EQ(first.position.x, -0.5f);
  EXPECT_FLOAT_EQ(first.normal.z, -1.0f);
  EXPECT_EQ(first.color, (Color{255, 255, 255, 255}));
  // The face's third corner is 3/3/1, and texture coordinate 3 is (1, 1). Finding it at v[2] shows
  // that the corners kept their order.
  EXPECT_FLOAT_EQ(cube.quads[0].v[2].uv[0].x, 1.0f);
  EXPECT_FLOAT_EQ(cube.quads[0].v[2].uv[0].y, 1.0f);

  const MeshData& nonagon = external->storedMesh(1)->mesh;
  EXPECT_EQ(nonagon.quadCount(), 0);
  ASSERT_EQ(nonagon.triangleCount(), 7);
  // All nine corners are drawn; no normals in the file: the face's flat normal.
  std::vector<float> xs;
  for (const MeshTriangle& triangle : nonagon.triangles) {
    for (const MeshVertex& v : triangle.v) {
      xs.push_back(v.position.x);
      EXPECT_NEAR(v.normal.z, 1.0f, 1e-6f);
    }
  }
  // The nine corners have five different x values: 1 once and the other four twice each, above and
  // below the axis. The search is exact, so the imported floats have to equal these literals.
  for (float x : {1.0f, 0.766f, 0.174f, -0.5f, -0.94f}) {
    EXPECT_NE(std::find(xs.begin(), xs.end(), x), xs.end()) << x;
  }
}

TEST_F(ObjImport, TheVerbPrintsAnOperatorThatCompilesLikeTheFileItself) {
  write("shapes.obj", kCubeAndNonagon);
  const test::ToolRun run = test::runHalvikTool({"import-obj", path("shapes.obj")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("- ExternalScene:\n    scene:\n", 0), 0u) << run.out;
  // Indented under main:, the printed node compiles to the same stream as naming the file.
  std::string printed = "main:\n";
  // The verb prints its list item from column 1; two more spaces on each line place it under main:
  // and keep the nesting inside it.
  for (size_t at = 0; at < run.out.size();) {
    const size_t end = run.out.find('\n', at);
    printed += "  " + run.out.substr(at, end - at) + "\n";
    at = end + 1;
  }
  const ProjectFile fromText =
      readProjectFile(write("printed.yaml", printed), operatorCatalog(), true);
  const ProjectFile fromObj =
      readProjectFile(write("named.yaml", "main:\n  - ExternalScene: {obj: shapes.obj}\n"),
                      operatorCatalog(), true);
  ASSERT_NE(fromText.document, nullptr) << fromText.error;
  ASSERT_NE(fromObj.document, nullptr) << fromObj.error;
  // The scene written out as text and the one imported from the OBJ file have to agree to the
  // byte, so the printed numbers must lose no precision.
  EXPECT_TRUE(fromText.bytes == fromObj.bytes);
}

// ---- Faces of many corners ----

struct Point {
  double x, y;
};

// The plane a face is drawn in: a point (x, y) of the face lies at origin + x·u + y·v.
struct Plane {
  std::array<double, 3> origin, u, v;
  std::array<double, 3> at(Point p) const {
    return {origin[0] + p.x * u[0] + p.y * v[0], origin[1] + p.x * u[1] + p.y * v[1],
            origin[2] + p.x * u[2] + p.y * v[2]};
  }
};

// Outlines that run counterclockwise in (x, y) get the normal u × v, here +z.
constexpr Plane kFacingUp = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// Negating v mirrors the outline, so the same points run clockwise and the normal is -z. This
// catches a split that works only for faces turned towards +z.
constexpr Plane kFacingDown = {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}};
// No axis is parallel to this plane's normal, so dropping any one coordinate still leaves a usable
// outline. u and v are perpendicular, but v has a length of √0.72, about 0.85, so shapes are
// squeezed too. Areas therefore have to be measured on the lifted points and not on the flat ones.
constexpr Plane kTilted = {{0.5, -2, 3}, {0.6, 0, -0.8}, {0.48, 0.6, 0.36}};

std::vector<Point> circle(int count, double radius, double from = 0,
                          double to = 2 * std::numbers::pi, bool closed = true) {
  std::vector<Point> points;
  // A closed circle stops one step short of its end, so the first point is not repeated: five
  // points lie at 0, 72, 144, 216 and 288 degrees. An open arc includes both ends and needs at
  // least two points, since it divides by count - 1.
  const int steps = closed ? count : count - 1;
  for (int i = 0; i < count; ++i) {
    const double angle = from + (to - from) * i / steps;
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

// The points of a, then those of b (backwards when asked).
std::vector<Point> joined(std::vector<Point> a, const std::vector<Point>& b, bool backwards) {
  // Backwards turns two arcs into the outline of an open ring: out along the first, across, back
  // along the second, with the closing side joining the two starts. In forward order the sides
  // between the arcs would cross the ring.
  if (backwards) {
    a.insert(a.end(), b.rbegin(), b.rend());
  } else {
    a.insert(a.end(), b.begin(), b.end());
  }
  return a;
}

std::vector<Point> star(int tips, double outer, double inner) {
  std::vector<Point> points;
  for (int i = 0; i < 2 * tips; ++i) {
    // Even points are tips and odd ones the notches between them. Five tips give ten points, 36
    // degrees apart.
    const double radius = i % 2 == 0 ? outer : inner, angle = std::numbers::pi * i / tips;
    points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return points;
}

// A cap with a hole as modelling programs write it in one face: round the rim, along a seam
// to the hole, round the hole the other way and back along the seam (numbers are 1-based
// into rim points then hole points).
std::vector<int> capWithSeam(int rim, int hole) {
  // With rim 3 and hole 3 the result is 1 2 3 1 4 6 5 4. The rim's first point and the hole's
  // first point appear twice, once for each way along the seam, so the face has rim + hole + 2
  // corners.
  std::vector<int> face;
  for (int i = 1; i <= rim; ++i) face.push_back(i);
  face.push_back(1);
  face.push_back(rim + 1);
  for (int i = hole; i >= 2; --i) face.push_back(rim + i);
  face.push_back(rim + 1);
  return face;
}

struct FaceCase {
  const char* name;
  std::vector<Point> points;
  std::vector<int> face;  // 1-based point numbers; empty: every point once, in order
  Plane plane;
  // The exact count expected: corners minus two for an outline in one piece, after repeated
  // corners are dropped.
  size_t triangles;
};

std::vector<int> everyPoint(int count) {
  std::vector<int> face;
  for (int i = 1; i <= count; ++i) face.push_back(i);
  return face;
}

// The fallback keeps the table short: a row gives numbers only when its face repeats points or
// skips some.
std::vector<int> faceNumbers(const FaceCase& c) {
  return c.face.empty() ? everyPoint(int(c.points.size())) : c.face;
}

// One face; every point gets its own texture coordinate (x, y) and normal (x, y, 7), so
// that each corner of a triangle shows which point it came from.
std::string faceObj(const FaceCase& c) {
  std::ostringstream obj;
  // Nine significant digits are enough to tell any two floats apart; the stream's default of six
  // would move the points.
  obj << std::setprecision(9);
  for (const Point& p : c.points) {
    const auto xyz = c.plane.at(p);
    obj << "v " << xyz[0] << " " << xyz[1] << " " << xyz[2] << "\n";
    // x and y are printed the same way in the vt and vn lines, so both read back as equal floats
    // and the test can compare them exactly.
    obj << "vt " << p.x << " " << p.y << "\nvn " << p.x << " " << p.y << " 7\n";
  }
  obj << "f";
  for (int i : faceNumbers(c)) obj << " " << i << "/" << i << "/" << i;
  obj << "\n";
  return obj.str();
}

using Vec = std::array<double, 3>;
Vec minus(const Vec& a, const Vec& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec crossOf(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Widens to double, so that rounding in the cross products and sums stays far below the tolerances
// of the tests.
Vec toVec(Float3 p) {
  return {p.x, p.y, p.z};
}

// The L starts next to its inward corner, so a plain fan from the first corner would begin with
// (2,1), (1,1), (1,2), a triangle wound the wrong way. The seamed cap has 33 + 33 + 2 = 68
// corners, so 66 triangles. The face touching its rim has 11 corners in two parts, each losing
// two: 7 triangles. The square with repeats lists 8 corners, drops 2 and keeps 6: 4 triangles.
const FaceCase kFaces[] = {
    {"Pentagon", circle(5, 1), {}, kFacingUp, 3},
    {"ConcaveL", {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}}, {}, kFacingUp, 4},
    {"ConcaveLInATiltedPlane", {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}}, {}, kTilted, 4},
    {"Star", star(5, 1, 0.4), {}, kFacingUp, 8},
    {"StarFacingDown", star(5, 1, 0.4), {}, kFacingDown, 8},
    {"Disc66", circle(66, 1.5), {}, kFacingUp, 64},
    // An open ring: 33 corners round the outside, 33 back round the inside.
    {"Ring66",
     joined(circle(33, 1.5, 0, 1.8 * std::numbers::pi, false),
            circle(33, 0.75, 0, 1.8 * std::numbers::pi, false), true),
     {},
     kTilted,
     64},
    {"CapWithHoleJoinedBySeam", joined(circle(33, 1.5), circle(33, 0.75), false),
     capWithSeam(33, 33), kFacingUp, 66},
    // A hole that touches the rim at two corners, splitting the face in two parts that meet
    // at those corners (each written twice).
    {"HoleTouchingTheRimAtTwoCorners",
     {{5, 0}, {0, 8}, {-3, 5}, {-3, 0}, {-3, -3}, {1, -5}, {3, -1}, {3, 2}, {1, 0}},
     {1, 2, 3, 4, 5, 6, 7, 1, 5, 8, 9},
     kTilted,
     7},
    // A square with a repeated corner (twice the same number, then a second point on it),
    // dropped, and corners in the middle of two sides, kept for the faces that share them.
    {"RepeatedCornersAndCornersOnStraightSides",
     {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 1}},
     {1, 2, 3, 4, 4, 5, 6, 7},
     kFacingDown,
     4},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaceCase. Failures then show the row's name instead of a dump of the struct.
void PrintTo(const FaceCase& c, std::ostream* out) {
  *out << c.name;
}

class FaceSplit : public testing::TestWithParam<FaceCase> {};

TEST_P(FaceSplit, TrianglesCoverTheFaceAndKeepEachCornersAttributes) {
  const FaceCase& c = GetParam();
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(importObj(faceObj(c), "face.obj", scene, error, &warnings)) << error;
  EXPECT_EQ(validateStoredScene(scene), "");
  // The part after << runs only when the check fails, and then warnings has a first entry.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  ASSERT_EQ(scene.objectCount(), 1u);
  ASSERT_EQ(scene.objectFaceList(0).size(), c.triangles);

  // The face's area and normal (Newell's), from the points as written.
  const std::vector<int> face = faceNumbers(c);
  // The sum of the cross products of neighbouring corners has twice the face's area as its length
  // and points along its normal, for concave outlines too. A seam is walked once each way and
  // cancels out, and a hole, running the other way round, is subtracted.
  Vec newell = {0, 0, 0};
  for (size_t i = 0; i < face.size(); ++i) {
    const Vec a = c.plane.at(c.points[face[i] - 1]);
    // The remainder joins the last corner to the first; the - 1 turns the file's numbers, which
    // start at 1, into indices.
    const Vec b = c.plane.at(c.points[face[(i + 1) % face.size()] - 1]);
    const Vec term = crossOf(a, b);
    for (int k = 0; k < 3; ++k) newell[k] += term[k];
  }
  const double area = std::sqrt(dot(newell, newell)) / 2;
  const Vec normal = {newell[0] / (2 * area), newell[1] / (2 * area), newell[2] / (2 * area)};

  double covered = 0;
  for (uint32_t f : scene.objectFaceList(0)) {
    const auto corners = scene.faceCornerList(f);
    ASSERT_EQ(corners.size(), 3u);
    Vec p[3];
    for (int k = 0; k < 3; ++k) {
      // A corner holds indices into the scene's arrays, so position, texture coordinate and normal
      // are each looked up separately and could come apart in a wrong split.
      const StoredCorner& corner = scene.corners[corners[k]];
      p[k] = toVec(scene.positions[corner.positionIndex]);
      const Float2 uv = scene.texCoords[scene.cornerTex(corners[k])[0]];
      const Float3 n = scene.normals[corner.normalIndex];
      // The texture coordinate is the flat point the corner came from; lifted into the plane, it
      // has to land on the corner's position.
      const Vec expected = c.plane.at({uv.x, uv.y});
      for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(p[k][axis], expected[axis], 1e-5);
      EXPECT_EQ(n.x, uv.x);
      EXPECT_EQ(n.y, uv.y);
      // The 7 comes back unchanged, so normals are stored as the file gives them and not scaled to
      // unit length.
      EXPECT_EQ(n.z, 7.0f);
    }
    const Vec n = crossOf(minus(p[1], p[0]), minus(p[2], p[0]));
    // Positive if the triangle turns the same way as the face, negative if it is flipped. The
    // small threshold also rejects triangles that have collapsed to a line.
    const double signedArea = dot(n, normal) / 2;
    EXPECT_GT(signedArea, 1e-9) << "triangle " << f << " is not wound as the face";
    covered += std::sqrt(dot(n, n)) / 2;
  }
  // Since the triangles are wound as the face, a gap would make the sum too small and an overlap
  // too large. The tolerance grows with the area.
  EXPECT_NEAR(covered, area, area * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceSplit, testing::ValuesIn(kFaces), test::CaseName());

// The faces drawn (coloured by their vertices) and read back: looked at from +z, at a
// distance of 5 with a field of view of 45 degrees, in a 160 x 120 frame.
struct DrawnCase {
  const char* name;
  std::string obj;
  std::vector<double> litRadii, darkRadii;  // round the centre, at six angles each
  // Tells the solid disc from the cap, whose centre lies in the hole.
  bool centreLit;
};

std::string colouredObj(const std::vector<Point>& points, const std::vector<int>& face) {
  std::ostringstream obj;
  obj << std::setprecision(9);
  // The last three numbers are the vertex colour: full red, half green, no blue. isLit below looks
  // for this orange.
  for (const Point& p : points) obj << "v " << p.x << " " << p.y << " 0 1 0.5 0\n";
  obj << "f";
  for (int i : face) obj << " " << i;
  obj << "\n";
  return obj.str();
}

// The sample radii stay at least 0.1 away from an edge, about 3 pixels at the scale used below, so
// the straight sides of the polygons and the rounding to whole pixels cannot tip a sample over.
const DrawnCase kDrawn[] = {
    {"Disc66", colouredObj(circle(66, 1.5), everyPoint(66)), {0.5, 1.0, 1.4}, {1.6, 1.8}, true},
    {"CapWithHoleJoinedBySeam",
     colouredObj(joined(circle(33, 1.5), circle(33, 0.75), false), capWithSeam(33, 33)),
     {0.9, 1.1, 1.4},
     {0.3, 0.6, 1.6},
     false},
};

void PrintTo(const DrawnCase& c, std::ostream* out) {
  *out << c.name;
}

// ScratchFolder already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class FaceDrawn : public test::ScratchFolder, public testing::WithParamInterface<DrawnCase> {};

TEST_P(FaceDrawn, CoversItsAreaAndNothingElse) {
  const DrawnCase& c = GetParam();
  write("face.obj", c.obj);
  const std::string project = write("face.yaml", R"(main:
  - SceneToRender:
      label: view
      inputs: [Camera: {eyePosition: [0, 0, 5], inputs: [ExternalScene: {obj: face.obj}]}]
tracks:
  - [{operator: view, start: 0, end: 1}]
)");
  // Time 0.5 falls in the middle of the only clip, which runs from 0 to 1.
  const test::ToolRun run = test::runHalvikTool(
      {"frame", project, "--time", "0.5", "-o", path("frame.png"), "--size", "160x120"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const test::Png png = test::readPng(path("frame.png"));
  // The sampling below takes 160 x 120 for granted, so a frame of another size ends the test here.
  ASSERT_EQ(png.width, 160);
  ASSERT_EQ(png.height, 120);
  // Half the frame's height spans 5·tan(22.5°) units.
  const double pixelsPerUnit = 60 / (5 * std::tan(std::numbers::pi / 8));
  const auto pixel = [&](double radius, double angle) {
    const int x = int(std::lround(80 + radius * std::cos(angle) * pixelsPerUnit));
    // Image rows count downwards, so y is subtracted from the middle row.
    const int y = int(std::lround(60 - radius * std::sin(angle) * pixelsPerUnit));
    return png.at(x, y);
  };
  const auto isLit = [](const uint8_t* rgba) {
    // The green range surrounds 128, the byte for 0.5, with room for small differences in
    // rendering.
    return rgba[0] > 200 && rgba[1] > 100 && rgba[1] < 160 && rgba[2] < 50;
  };
  const auto isDark = [](const uint8_t* rgba) { return rgba[0] < 30 && rgba[1] < 30; };
  for (int k = 0; k < 6; ++k) {
    // Away from the seam at angle 0.
    const double angle = std::numbers::pi / 6 + k * std::numbers::pi / 3;
    for (double r : c.litRadii) EXPECT_TRUE(isLit(pixel(r, angle))) << "r " << r << ", angle " << k;
    for (double r : c.darkRadii) {
      EXPECT_TRUE(isDark(pixel(r, angle))) << "r " << r << ", angle " << k;
    }
  }
  // Both checks are needed: a pixel can be neither lit nor dark, and such a half-covered centre
  // fails one of them.
  EXPECT_EQ(isLit(pixel(0, 0)), c.centreLit);
  EXPECT_EQ(isDark(pixel(0, 0)), !c.centreLit);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceDrawn, testing::ValuesIn(kDrawn), test::CaseName());

TEST_F(ObjImport, AFaceWithoutAreaIsLeftOutWithOneWarning) {
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(
      importObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\n"
                "f 1 2 4 5 1\nf 5 4 2 1 2\n",
                "line.obj", scene, error, &warnings))
      << error;
  ASSERT_EQ(scene.objectCount(), 1u);
  EXPECT_EQ(scene.objectFaceList(0).size(), 1u);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "line.obj:7: warning: a face of 5 corners has no area and was left out "
                          "(2 in all)"});
}

TEST_F(ObjImport, AFaceThatCrossesItselfIsSplitWithAWarning) {
  // A band along the top whose last side comes back up across it.
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  // The side from (4, 4) to (1, 0) cuts the band's lower side, y = 3, at x = 3.25, and the closing
  // side from (1, 0) to (0, 4) cuts it at x = 0.25.
  ASSERT_TRUE(importObj("v 0 4 0\nv 0 3 0\nv 4 3 0\nv 4 4 0\nv 1 0 0\nf 1 2 3 4 5\n", "cross.obj",
                        scene, error, &warnings))
      << error;
  EXPECT_EQ(validateStoredScene(scene), "");
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "cross.obj:6: warning: a face of 5 corners crosses itself and may draw "
                          "wrong"});
  // Still corners minus two: a crossing face is imported with a warning and not dropped.
  EXPECT_EQ(scene.objectFaceList(0).size(), 3u);
}

// The area covered by the triangles of object 0, and the area of the polygon given (by the
// shoelace formula, in the plane z = 0).
double coveredArea(const StoredScene& scene) {
  double covered = 0;
  for (uint32_t f : scene.objectFaceList(0)) {
    const auto corners = scene.faceCornerList(f);
    const Vec a = toVec(scene.positions[scene.corners[corners[0]].positionIndex]);
    const Vec b = toVec(scene.positions[scene.corners[corners[1]].positionIndex]);
    const Vec c = toVec(scene.positions[scene.corners[corners[2]].positionIndex]);
    const Vec n = crossOf(minus(b, a), minus(c, a));
    // Half the length of the cross product, so a triangle counts as positive whichever way it is
    // wound, and overlaps add up.
    covered += std::sqrt(dot(n, n)) / 2;
  }
  return covered;
}

double shoelace(const std::vector<Point>& points, const std::vector<int>& face) {
  double twice = 0;
  for (size_t i = 0; i < face.size(); ++i) {
    const Point& a = points[face[i] - 1];
    const Point& b = points[face[(i + 1) % face.size()] - 1];
    // The coordinates are narrowed to float first, because the scene stores floats; this measures
    // the polygon as imported. The products are taken in double, which holds the product of two
    // floats exactly.
    twice += float(a.x) * double(float(b.y)) - float(b.x) * double(float(a.y));
  }
  // The absolute value drops the direction of winding. For the unit square the terms add up to 2,
  // which gives an area of 1.
  return std::abs(twice) / 2;
}

std::string flatObj(const std::vector<Point>& points, const std::vector<int>& face) {
  std::ostringstream obj;
  obj << std::setprecision(9);
  for (const Point& p : points) obj << "v " << p.x << " " << p.y << " 0\n";
  obj << "f";
  for (int i : face) obj << " " << i;
  obj << "\n";
  return obj.str();
}

// Faces of many corners as modelling programs write them split exactly (their speed, up to
// 100,000 corners, is measured in bench/obj_import_bench.cpp).
TEST_F(ObjImport, FacesOfTwentyThousandCornersSplitExactly) {
  constexpr int kHalf = 10000;
  const std::vector<Point> disc = circle(2 * kHalf, 1.5);
  const std::vector<Point> rimAndHole = joined(circle(kHalf, 1.5), circle(kHalf, 0.75), false);
  // The disc has 20,000 corners and the cap 20,002 with its seam, so 19,998 and 20,000 triangles
  // are expected.
  for (const auto& [points, face] :
       {std::pair(disc, everyPoint(2 * kHalf)), std::pair(rimAndHole, capWithSeam(kHalf, kHalf))}) {
    StoredScene scene;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(importObj(flatObj(points, face), "big.obj", scene, error, &warnings)) << error;
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    ASSERT_EQ(scene.objectCount(), 1u);
    EXPECT_EQ(scene.objectFaceList(0).size(), face.size() - 2);
    EXPECT_NEAR(coveredArea(scene), shoelace(points, face), 1e-5);
  }
}

// A thin strip with long teeth: every split of the strip needs long triangles across it.
// Past a work limit in proportion to its corners the rest becomes a fan, with a warning.
TEST_F(ObjImport, AFaceTooCostlyToSplitExactlyBecomesPartlyAFanWithAWarning) {
  constexpr int kTeeth = 4000;
  std::vector<Point> comb = {{0, -1}, {kTeeth, -1}};
  for (int i = kTeeth - 1; i >= 0; --i) {
    comb.insert(comb.end(), {{i + 0.5, 1}, {i + 0.5, 100}, {double(i), 100}, {double(i), 1}});
  }
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(
      importObj(flatObj(comb, everyPoint(int(comb.size()))), "comb.obj", scene, error, &warnings))
      << error;
  // The fan may draw wrong, but the scene must still pass validation.
  EXPECT_EQ(validateStoredScene(scene), "");
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "comb.obj:16003: warning: a face of 16002 corners is too large to "
                          "split exactly; part of it is a fan and may draw wrong"});
}

// ---- Colours and encodings ----

TEST_F(ObjImport, VertexColoursBecomeTheCornersColours) {
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(
      importObj("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 0.5\nv 1 1 0\n"
                "v 2 0 0 1 0 0\nf 1 2 3\nf 2 4 3\nf 5 2 4\n",
                "colours.obj", scene, error, &warnings))
      << error;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(validateStoredScene(scene), "");
  // By point number: point 4 gives no colour and becomes white, and the 0.5 of point 3 becomes
  // 128. Alpha is 255 throughout.
  const Color expected[5] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 128, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}};
  for (const StoredCorner& corner : scene.corners) {
    const Float3 p = scene.positions[corner.positionIndex];
    // Recovers the point from its position: (1, 1) gives 1 + 2 = 3. Point 5 at (2, 0) would give
    // 2, the index of (0, 1), so it is handled separately.
    const int point = p.x == 2 ? 4 : int(p.x) + 2 * int(p.y);
    EXPECT_EQ(scene.colors[corner.colorIndex], expected[point]) << "point " << point + 1;
  }
  // Points 1 and 5 are both red, so five points need four entries.
  EXPECT_EQ(scene.colors.size(), 4u);  // the same colour is one entry
}

TEST_F(ObjImport, ColoursOutsideZeroToOneAreClampedWithOneWarning) {
  StoredScene scene;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(importObj("v 0 0 0 0.5 0.5 0.5\nv 1 0 0 255 0 -3\nv 0 1 0 0 128 0\nf 1 2 3\n",
                        "bright.obj", scene, error, &warnings))
      << error;
  EXPECT_EQ(warnings,
            std::vector<std::string>{
                "bright.obj:2: warning: colour components outside 0 to 1 were clamped (2 in all)"});
  // The 255 is clamped to 1, which is full red; it does not switch the file to a scale of 0 to
  // 255.
  EXPECT_EQ(scene.colors[scene.corners[1].colorIndex], (Color{255, 0, 0, 255}));
}

TEST_F(ObjImport, AUtf8ByteOrderMarkIsSkipped) {
  StoredScene scene;
  std::string error;
  ASSERT_TRUE(
      importObj("\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "bom.obj", scene, error))
      << error;
  // With the mark taken as part of the first line, that line would not read as a v line, and its
  // point would be missing here.
  EXPECT_EQ(scene.positions.size(), 3u);
}

TEST_F(ObjImport, TheVerbPrintsWarningsOnStandardErrorAndSucceeds) {
  write("cap.obj",
        "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 0 1 0 2 0 0\nf 1 2 6\n"
        "f 1 2 3 4 5\n");
  const test::ToolRun run = test::runHalvikTool({"import-obj", path("cap.obj")});
  EXPECT_EQ(run.exitCode, 0);
  // Each kind of warning occurs once, so neither line has the "(n in all)" ending. They come in
  // the order of the file's lines, 6 and 8.
  EXPECT_EQ(run.err, path("cap.obj") +
                         ":6: warning: colour components outside 0 to 1 were clamped\n" +
                         path("cap.obj") +
                         ":8: warning: a face of 5 corners has no area and was left out\n");
  EXPECT_EQ(run.out.rfind("- ExternalScene:\n", 0), 0u) << run.out;
}

struct BadObjCase {
  const char* name;
  // A string_view and not a C string, because some texts contain NUL bytes, at which a plain
  // pointer would appear to end.
  std::string_view text;
  const char* error;
};

using namespace std::string_view_literals;

// Texts with NUL bytes need the sv suffix, which keeps the literal's full length. Some literals
// are broken in two after \0 because a digit 0 follows, which would otherwise be read as part of
// the octal escape. The UTF-32 little-endian mark, FF FE 00 00, begins with the UTF-16 one, so the
// importer has to tell the longer mark first. A file without any statement is reported as empty
// without a line number, whereas NoFaces has a line to name.
const BadObjCase kBadObjs[] = {
    {"NoFaces", "v 0 0 0\n", "bad.obj:1: expected at least one face (f)"},
    {"EmptyFile", "", "bad.obj: empty file (no faces)"},
    {"OnlyCommentsAndBlankLines", "# exported by hand\n\n   \r\n\t# done\n",
     "bad.obj: empty file (no faces)"},
    {"NoFaceWithArea", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nf 1 2 3 4 5\n",
     "bad.obj: no face has an area (1 face)"},
    {"Utf16LittleEndian",
     "\xFF\xFEv\0 \0"
     "0\0\n\0"sv,
     "bad.obj: UTF-16 text is not supported; save it as UTF-8"},
    {"Utf16BigEndian",
     "\xFE\xFF\0v\0 \0"
     "0\0\n"sv,
     "bad.obj: UTF-16 text is not supported; save it as UTF-8"},
    {"Utf16WithoutByteOrderMark",
     "v\0 \0"
     "0\0\n\0"sv,
     "bad.obj: UTF-16 text is not supported; save it as UTF-8"},
    {"Utf32LittleEndian", "\xFF\xFE\0\0v\0\0\0"sv,
     "bad.obj: UTF-32 text is not supported; save it as UTF-8"},
    {"Utf32BigEndian", "\0\0\xFE\xFF\0\0\0v"sv,
     "bad.obj: UTF-32 text is not supported; save it as UTF-8"},
    {"NulByte", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\0 3\n"sv,
     "bad.obj:4: found a NUL byte; OBJ files are text"},
    {"PositionOfFiveNumbers", "v 0 0 0 1 1\n", "bad.obj:1: expected a position: v x y z [r g b]"},
    {"TwoCornerFace", "v 0 0 0\nv 1 0 0\nf 1 2\n",
     "bad.obj:3: expected a face of at least 3 corners: f v/vt/vn ..."},
    {"MissingPosition", "v 0 0 0\nf 1 2 3\n",
     "bad.obj:2: expected a corner v, v/vt, v//vn or v/vt/vn with existing indices, found '2'"},
    {"BadNumber", "v 0 zero 0\n", "bad.obj:1: expected a position: v x y z [r g b], found 'zero'"},
    {"BadColour", "v 0 0 0 1 red 0\n",
     "bad.obj:1: expected a position: v x y z [r g b], found 'red'"},
};

// Prints the name alone, which keeps the NUL bytes of some texts out of the test output.
void PrintTo(const BadObjCase& c, std::ostream* out) {
  *out << c.name;
}

class BadObj : public testing::TestWithParam<BadObjCase> {};

TEST_P(BadObj, NamesTheLineAndWhatWasExpected) {
  StoredScene scene;
  std::string error;
  // A refused file makes importObj return false with the message in error. The warnings argument
  // is optional and left out here.
  EXPECT_FALSE(importObj(GetParam().text, "bad.obj", scene, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadObj, testing::ValuesIn(kBadObjs), test::CaseName());

}  // namespace
}  // namespace halvik
