/*
 * Checks how a stored scene read from a stream turns into meshes and scene inputs. A test builds a
 * StoredScene by hand, encode writes it to bytes, and Loaded reads those into an ExternalScene
 * whose meshes and inputs are then compared. The bad scenes share one table that is run twice: a
 * non-strict load must leave the reader ok, and a strict load must fail with a message and no
 * inputs.
 */
#include "scene/external_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/stored_scene.h"
#include "graph/stream_reader.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// Positions 0..8 on a circle-ish fan, one normal, one white colour, two texture coordinates.
StoredScene baseScene() {
  StoredScene s;
  // Position i is (i, 10i, 0), so x alone tells which stored position a vertex came from.
  for (int i = 0; i < 9; ++i) s.positions.push_back(Float3{float(i), float(i * 10), 0});
  s.normals.push_back(Float3{0, 0, 1});
  s.colors.push_back(rgba(255, 255, 255, 255));
  s.texCoords.push_back(Float2{0.25f, 0.5f});
  s.texCoords.push_back(Float2{0.75f, 1.0f});
  return s;
}

std::vector<uint8_t> encode(const StoredScene& scene) {
  StreamWriter writer;
  writeStoredScene(writer, scene);
  // Four extra bytes let a test see where the reader stopped: 4 must remain after a whole record.
  writer.writeU32(0xDEADBEEF);  // whatever follows the record
  return writer.take();
}

// Members are initialised in the order they are declared, so bytes must stay before reader, which
// is constructed from it.
struct Loaded {
  std::vector<uint8_t> bytes;
  StreamReader reader;
  ExternalScene scene;
  explicit Loaded(const StoredScene& stored, bool strict = false)
      : bytes(encode(stored)), reader(bytes) {
    // Has to come before the load, since it decides how the load treats a bad scene.
    reader.setStrict(strict);
    test::loadPayload(scene, reader);
  }
  // Dereferences without a check, so i must be below scene.meshCount().
  SimpleMesh& mesh(int32_t i) { return *scene.storedMesh(i); }
};

TEST(ExternalSceneTest, EachObjectBecomesAMeshToSceneInput) {
  StoredScene s = baseScene();
  const uint32_t tex[1] = {1};
  // Corner p uses position p, so corner numbers and position numbers agree in this scene. The one
  // entry in tex gives each corner a single texture set.
  for (uint32_t p = 0; p < 7; ++p) s.addCorner(p, 0, 0, tex);
  const uint32_t triangle[3] = {0, 1, 2}, quad[4] = {3, 4, 5, 6};
  s.addFace(triangle);
  s.addFace(quad);
  // The quad, face 1, belongs to both objects. The first mesh therefore has one triangle and one
  // quad, and the second just the quad.
  const uint32_t first[2] = {0, 1}, second[1] = {1};
  s.addObject(first);
  s.addObject(second);

  Loaded loaded(s);
  ASSERT_TRUE(loaded.reader.ok());
  EXPECT_EQ(loaded.reader.remaining(), 4u);  // the cursor ends right after the record
  ASSERT_EQ(loaded.scene.inputs.count(), 2);
  ASSERT_EQ(loaded.scene.meshCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    // Gives null if the input is of another class, which the next line turns into a failure.
    auto* leaf = dynamic_cast<MeshToScene*>(loaded.scene.inputs[i]);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->mesh(), loaded.scene.storedMesh(i));
    EXPECT_EQ(leaf->billboard.value(), 0);
  }
  EXPECT_EQ(loaded.mesh(0).mesh.triangleCount(), 1);
  EXPECT_EQ(loaded.mesh(0).mesh.quadCount(), 1);
  EXPECT_EQ(loaded.mesh(1).mesh.triangleCount(), 0);
  EXPECT_EQ(loaded.mesh(1).mesh.quadCount(), 1);
  // Stored vertices: positions, normals and colours as stored, set 0 filled, set 1 at zero.
  const MeshVertex& v = loaded.mesh(0).mesh.triangles[0].v[2];
  EXPECT_EQ(v.position, Vector3(2, 20, 0));
  EXPECT_EQ(v.normal, Vector3(0, 0, 1));
  EXPECT_EQ(v.color, rgba(255, 255, 255, 255));
  EXPECT_EQ(v.uv[0].x, 0.75f);
  EXPECT_EQ(v.uv[0].y, 1.0f);
  EXPECT_EQ(v.uv[1].x, 0.0f);
  EXPECT_EQ(v.uv[1].y, 0.0f);
}

TEST(ExternalSceneTest, NineCornerFaceBecomesTheQuadOfItsFirstFour) {
  StoredScene s = baseScene();
  const uint32_t tex[1] = {0};
  std::vector<uint32_t> corners;
  for (uint32_t p = 0; p < 9; ++p) {
    s.addCorner(p, 0, 0, tex);
    corners.push_back(p);
  }
  s.addFace(corners);
  const uint32_t faces[1] = {0};
  s.addObject(faces);

  Loaded loaded(s);
  ASSERT_EQ(loaded.scene.meshCount(), 1);
  const MeshData& mesh = loaded.mesh(0).mesh;
  ASSERT_EQ(mesh.quadCount(), 1);
  EXPECT_EQ(mesh.triangleCount(), 0);
  // The x values 0 to 3 show that the first four corners are kept in order; corners 4 to 8 are
  // dropped.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.quads[0].v[i].position.x, float(i));
}

TEST(ExternalSceneTest, TwoTextureSetsFillBoth) {
  StoredScene s = baseScene();
  // The first entry goes to uv[0] and the second to uv[1], so coordinate 0 with x = 0.25 and
  // coordinate 1 with x = 0.75 must not be swapped.
  const uint32_t tex[2] = {0, 1};
  for (uint32_t p = 0; p < 3; ++p) s.addCorner(p, 0, 0, tex);
  const uint32_t face[3] = {0, 1, 2}, faces[1] = {0};
  s.addFace(face);
  s.addObject(faces);
  Loaded loaded(s);
  const MeshVertex& v = loaded.mesh(0).mesh.triangles[0].v[0];
  EXPECT_EQ(v.uv[0].x, 0.25f);
  EXPECT_EQ(v.uv[1].x, 0.75f);
}

// Scenes the embedded stream never holds. Non-strict: built without reading out of bounds,
// or, where the builder refuses, drawn as nothing. Strict: a load error naming the problem.
struct BadSceneCase {
  const char* name;
  // Adds corners, faces and objects to a baseScene() and puts the bad value in. It is a plain
  // function pointer, so the lambdas in the table cannot capture.
  void (*spoil)(StoredScene&);
  int32_t inputsWhenTrusted;  // inputs after a non-strict load
  const char* messagePart;    // part of the strict-mode error
};

// Makes two triangles that share corners 0 and 1, one for each object. Only corner 3, used by the
// second object alone, takes secondTex, so trouble passed in there leaves the first object intact.
void buildTwoObjects(StoredScene& s, std::span<const uint32_t> secondTex) {
  const uint32_t tex[1] = {0};
  for (uint32_t p = 0; p < 3; ++p) s.addCorner(p, 0, 0, tex);
  s.addCorner(3, 0, 0, secondTex);
  const uint32_t a[3] = {0, 1, 2}, b[3] = {0, 1, 3};
  s.addFace(a);
  s.addFace(b);
  const uint32_t first[1] = {0}, second[1] = {1};
  s.addObject(first);
  s.addObject(second);
}

const BadSceneCase kBadScenes[] = {
    {"PositionOutOfRange",
     [](StoredScene& s) {
       const uint32_t tex[1] = {0};
       buildTwoObjects(s, tex);
       s.corners[1].positionIndex = 1000;
     },
     2, "position of corner 1"},
    {"TextureCoordinateOutOfRange",
     [](StoredScene& s) {
       const uint32_t tex[1] = {77};
       // The base scene has two texture coordinates, so 77 is out of range, and only corner 3
       // refers to it.
       buildTwoObjects(s, tex);
     },
     2, "texture coordinate of corner 3"},
    {"CornerOutOfRange",
     [](StoredScene& s) {
       const uint32_t tex[1] = {0};
       buildTwoObjects(s, tex);
       // faceCorners holds the corners of all faces in a row, so entry 1 is the second corner of
       // face 0. Only corners 0 to 3 exist.
       s.faceCorners[1] = 99;
     },
     2, "face 0"},
    {"FaceOutOfRange",
     [](StoredScene& s) {
       const uint32_t tex[1] = {0};
       buildTwoObjects(s, tex);
       // Each object has one face, so entry 1 is the face of object 1, and only faces 0 and 1
       // exist.
       s.objectFaces[1] = 5;
     },
     2, "object 1"},
    {"FaceOfTwoCorners",
     [](StoredScene& s) {
       const uint32_t tex[1] = {0};
       buildTwoObjects(s, tex);
       const uint32_t two[2] = {0, 1};
       s.addFace(two);
       // The face just added is number 2, after the two triangles. Object 0 now uses it in place
       // of face 0.
       s.objectFaces[0] = 2;
     },
     2, "fewer than 3"},
    {"TextureSetsDisagree",
     [](StoredScene& s) {
       const uint32_t tex[2] = {0, 1};
       // Corners 0 and 1 of the second triangle have one texture set while corner 3 has two.
       buildTwoObjects(s, tex);
     },
     0, "texture-coordinate sets"},
    {"ThreeTextureSets",
     [](StoredScene& s) {
       // All corners agree on three sets here, so it is the number itself that is refused.
       const uint32_t tex[3] = {0, 0, 0};
       for (uint32_t p = 0; p < 3; ++p) s.addCorner(p, 0, 0, tex);
       const uint32_t face[3] = {0, 1, 2}, faces[1] = {0};
       s.addFace(face);
       s.addObject(faces);
     },
     0, "more than 2"},
};

class BadStoredSceneTest : public testing::TestWithParam<BadSceneCase> {};

TEST_P(BadStoredSceneTest, TrustedStreamStaysInBounds) {
  StoredScene s = baseScene();
  GetParam().spoil(s);
  Loaded loaded(s);
  // Holds even for the cases where the builder refuses the scene: without strict mode that shows
  // as no inputs, not as a reader error.
  EXPECT_TRUE(loaded.reader.ok());
  EXPECT_EQ(loaded.scene.inputs.count(), GetParam().inputsWhenTrusted);
}

TEST_P(BadStoredSceneTest, StrictLoadFailsWithAMessage) {
  StoredScene s = baseScene();
  GetParam().spoil(s);
  Loaded loaded(s, /*strict=*/true);
  ASSERT_FALSE(loaded.reader.ok());
  EXPECT_NE(loaded.reader.error().find(GetParam().messagePart), std::string::npos)
      << loaded.reader.error();
  EXPECT_EQ(loaded.reader.errorOffset(), 0u);  // the start of the record
  // Strict mode leaves no inputs even for the cases that give two in a non-strict load.
  EXPECT_EQ(loaded.scene.inputs.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStoredSceneTest, testing::ValuesIn(kBadScenes),
                         test::CaseName());

TEST(ExternalSceneTest, OutOfRangeIndexGivesTheDefaultVertexField) {
  StoredScene s = baseScene();
  const uint32_t tex[1] = {0};
  buildTwoObjects(s, tex);
  s.corners[1].positionIndex = 1000;
  // The base scene has one colour, so 5 is out of range. Normal 0 is still valid and must survive,
  // because each field falls back to its default separately.
  s.corners[1].colorIndex = 5;
  Loaded loaded(s);
  const MeshVertex& v = loaded.mesh(0).mesh.triangles[0].v[1];
  EXPECT_EQ(v.position, Vector3(0, 0, 0));
  EXPECT_EQ(v.color, rgba(0, 0, 0, 255));
  EXPECT_EQ(v.normal, Vector3(0, 0, 1));
}

TEST(ExternalSceneTest, FailedObjectLeavesEarlierMeshesOwnedButUndrawn) {
  StoredScene s = baseScene();
  const uint32_t tex[2] = {0, 1};
  buildTwoObjects(s, tex);  // the second object's corners disagree
  Loaded loaded(s);
  EXPECT_EQ(loaded.scene.inputs.count(), 0);
  // The first object's mesh was built before the second was refused. It stays stored although
  // neither object becomes an input.
  EXPECT_EQ(loaded.scene.meshCount(), 1);
}

TEST(ExternalSceneTest, ReloadReplacesTheObjects) {
  StoredScene s = baseScene();
  const uint32_t tex[1] = {0};
  buildTwoObjects(s, tex);
  Loaded loaded(s);
  ASSERT_EQ(loaded.scene.inputs.count(), 2);

  StoredScene single = baseScene();
  for (uint32_t p = 0; p < 3; ++p) single.addCorner(p, 0, 0, tex);
  const uint32_t face[3] = {0, 1, 2}, faces[1] = {0};
  single.addFace(face);
  single.addObject(faces);
  const std::vector<uint8_t> bytes = encode(single);
  StreamReader reader(bytes);
  // Loads into the same scene again, so the counts must go from 2 to 1 and not to 3.
  test::loadPayload(loaded.scene, reader);
  EXPECT_EQ(loaded.scene.inputs.count(), 1);
  EXPECT_EQ(loaded.scene.meshCount(), 1);
}

TEST(ExternalSceneTest, TruncatedRecordFailsTheReaderAndBuildsNothing) {
  StoredScene s = baseScene();
  const uint32_t tex[1] = {0};
  buildTwoObjects(s, tex);
  std::vector<uint8_t> bytes = encode(s);
  // Removes the 4 bytes written after the record and the last 8 of the record itself. Cutting only
  // 4 would leave the record whole.
  bytes.resize(bytes.size() - 12);
  StreamReader reader(bytes);
  ExternalScene scene;
  test::loadPayload(scene, reader);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(scene.inputs.count(), 0);
}

}  // namespace
}  // namespace halvik
