// Wavefront OBJ import: a cube of quads and a nine-corner face become a stored scene that
// the ExternalScene builds as specified (one object per o/g, white colour, one
// texture-coordinate set, a nine-corner face drawn as the quad of its first four corners).
#include "project/obj_import.h"

#include <gtest/gtest.h>

#include <cmath>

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
  ASSERT_TRUE(importObj(kCubeAndNonagon, "shapes.obj", scene, error)) << error;
  EXPECT_EQ(validateStoredScene(scene), "");
  ASSERT_EQ(scene.objectCount(), 2u);
  EXPECT_EQ(scene.objectFaceList(0).size(), 6u);
  ASSERT_EQ(scene.objectFaceList(1).size(), 1u);
  EXPECT_EQ(scene.faceCornerList(scene.objectFaceList(1)[0]).size(), 9u);
  ASSERT_EQ(scene.colors.size(), 1u);
  EXPECT_EQ(scene.colors[0], (Color{255, 255, 255, 255}));
  for (size_t c = 0; c < scene.corners.size(); ++c) EXPECT_EQ(scene.cornerTex(c).size(), 1u);
}

TEST_F(ObjImport, TheExternalSceneBuildsQuadsAndTheFirstFourCornersOfTheNineCornerFace) {
  const std::string obj = write("shapes.obj", kCubeAndNonagon);
  const std::string project = write("scene.yaml", "main:\n  - ExternalScene: {obj: shapes.obj}\n");
  const ProjectFile file = readProjectFile(project, operatorCatalog(), true);
  ASSERT_NE(file.document, nullptr) << file.error;

  ProjectLoader loader(file.bytes, DisplaySettings{}, operatorCatalog());
  loader.setPrecompute(false);
  ASSERT_TRUE(loader.open() && loader.load()) << loader.error();
  Project loaded = loader.takeProject();
  auto* external = dynamic_cast<ExternalScene*>(loaded.operators[0].get());
  ASSERT_NE(external, nullptr);
  ASSERT_EQ(external->meshCount(), 2);
  ASSERT_EQ(external->inputs.count(), 2);

  const MeshData& cube = external->storedMesh(0)->mesh;
  EXPECT_EQ(cube.triangleCount(), 0);
  ASSERT_EQ(cube.quadCount(), 6);
  const MeshVertex& first = cube.quads[0].v[0];
  EXPECT_FLOAT_EQ(first.position.x, -0.5f);
  EXPECT_FLOAT_EQ(first.normal.z, -1.0f);
  EXPECT_EQ(first.color, (Color{255, 255, 255, 255}));
  EXPECT_FLOAT_EQ(cube.quads[0].v[2].uv[0].x, 1.0f);
  EXPECT_FLOAT_EQ(cube.quads[0].v[2].uv[0].y, 1.0f);

  const MeshData& nonagon = external->storedMesh(1)->mesh;
  ASSERT_EQ(nonagon.quadCount(), 1);
  const float xs[4] = {1.0f, 0.766f, 0.174f, -0.5f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(nonagon.quads[0].v[k].position.x, xs[k]);
    // No normals in the file: the face's flat normal.
    EXPECT_NEAR(nonagon.quads[0].v[k].normal.z, 1.0f, 1e-6f);
  }
}

TEST_F(ObjImport, TheVerbPrintsAnOperatorThatCompilesLikeTheFileItself) {
  write("shapes.obj", kCubeAndNonagon);
  const test::ToolRun run = test::runHalvikTool({"import-obj", path("shapes.obj")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("- ExternalScene:\n    scene:\n", 0), 0u) << run.out;
  // Indented under main:, the printed node compiles to the same stream as naming the file.
  std::string printed = "main:\n";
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
  EXPECT_TRUE(fromText.bytes == fromObj.bytes);
}

struct BadObjCase {
  const char* name;
  const char* text;
  const char* error;
};

const BadObjCase kBadObjs[] = {
    {"NoFaces", "v 0 0 0\n", "bad.obj:1: expected at least one face (f)"},
    {"TwoCornerFace", "v 0 0 0\nv 1 0 0\nf 1 2\n",
     "bad.obj:3: expected a face of at least 3 corners: f v/vt/vn ..."},
    {"MissingPosition", "v 0 0 0\nf 1 2 3\n",
     "bad.obj:2: expected a corner v, v/vt, v//vn or v/vt/vn with existing indices, found '2'"},
    {"BadNumber", "v 0 zero 0\n", "bad.obj:1: expected a position: v x y z, found 'zero'"},
};

class BadObj : public testing::TestWithParam<BadObjCase> {};

TEST_P(BadObj, NamesTheLineAndWhatWasExpected) {
  StoredScene scene;
  std::string error;
  EXPECT_FALSE(importObj(GetParam().text, "bad.obj", scene, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadObj, testing::ValuesIn(kBadObjs), test::CaseName());

}  // namespace
}  // namespace halvik
