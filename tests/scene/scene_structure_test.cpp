/*
 * Wires small scene graphs by hand, from a mesh leaf up to the node under test, renders them and
 * checks the pixels, the GL state left behind and the matrices the nodes hold. Nodes point to
 * their inputs, so the leaves are declared first and outlive them. Where several quads are drawn,
 * dark gaps separate them and each is probed at its middle, so the lit probes tell which children
 * were drawn and where. Input of the wrong class, a wrong input count or an index out of range
 * must simply not draw.
 */
#include "scene/scene_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "scene_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::MeshLeaf;
using test::quadMesh;

constexpr float kPi = std::numbers::pi_v<float>;

class SceneStructureTest : public test::GlSceneTest {
 protected:
  // GL returns the matrix column by column, so a translation lies at elements 12, 13 and 14.
  static Matrix4 currentMatrix(GLenum which) {
    Matrix4 m;
    glGetFloatv(which, m.m.data());
    return m;
  }
};

// ---- drawMesh ----

struct UvSetCase {
  const char* name;
  int32_t uvSet;
  ptrdiff_t offset;
};

class DrawMeshTest : public test::GlSceneTest, public testing::WithParamInterface<UvSetCase> {};

// GL keeps the array pointer after the array is disabled, so it can still be read once drawMesh
// has returned. The arrays must be off again, or a later draw could read through pointers into a
// mesh that is gone.
TEST_P(DrawMeshTest, PointsTheTexCoordArrayAtTheChosenSet) {
  MeshData data;
  data.quads.resize(2);
  drawMesh(data, GetParam().uvSet);
  void* pointer = nullptr;
  glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
  EXPECT_EQ(static_cast<const char*>(pointer) - reinterpret_cast<const char*>(data.quads.data()),
            GetParam().offset);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// The set number is clamped: 5 gives the offset of set 1, and -1 that of set 0.
INSTANTIATE_TEST_SUITE_P(Cases, DrawMeshTest,
                         testing::Values(UvSetCase{"SetZero", 0, 28}, UvSetCase{"SetOne", 1, 36},
                                         UvSetCase{"AboveOneIsSetOne", 5, 36},
                                         UvSetCase{"NegativeIsSetZero", -1, 28}),
                         test::CaseName());

TEST_F(SceneStructureTest, EmptyMeshDrawsNothing) {
  MeshData empty;
  drawMesh(empty, 0);
  EXPECT_FALSE(lit(pixelAt(0, 0)));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
}

// ---- MeshToScene ----

TEST_F(SceneStructureTest, MeshToSceneDrawsOnlyInTheDrawPass) {
  MeshLeaf leaf(quadMesh(-0.5f, -0.5f, 0.5f, 0.5f));
  // A new context is not in the draw pass, so the first render must leave the window dark; the
  // second differs only in the pass.
  RenderContext context;
  leaf.scene.render(context);
  EXPECT_FALSE(lit(pixelAt(0, 0)));
  context.pass = RenderContext::drawPass;
  leaf.scene.render(context);
  EXPECT_TRUE(lit(pixelAt(0, 0)));
  EXPECT_EQ(leaf.scene.childCount(), 0);
}

TEST_F(SceneStructureTest, MeshToSceneOverANonMeshDrawsNothing) {
  FloatOperator notAMesh(1.0f);
  MeshToScene leaf;
  leaf.connectInput(&notAMesh);
  RenderContext context;
  renderDrawPass(leaf, context);
  EXPECT_FALSE(lit(pixelAt(0, 0)));
  EXPECT_EQ(leaf.mesh(), nullptr);
}

// Only the position survives: (0.5, 0) turned by the view's 30 degrees is about (0.433, 0.25).
// With the scale of 2 kept, the square would cover about 52 x 52 pixels; with a rotation kept, the
// lit pixels would not fill their bounding box.
TEST_F(SceneStructureTest, BillboardDropsRotationAndScale) {
  MeshLeaf leaf(quadMesh(-0.1f, -0.1f, 0.1f, 0.1f));
  leaf.scene.billboard.setValue(1);
  SceneTransform transform;
  transform.connectInput(&leaf.scene);
  transform.translation.setValue({0.5f, 0, 0});
  transform.rotation.setValue({0, 0, kPi / 4});
  transform.scale.setValue({2, 2, 2});
  glRotatef(30.0f, 0, 0, 1);  // a view rotation, dropped as well
  RenderContext context;
  renderDrawPass(transform, context);

  // An axis-aligned 0.2 x 0.2 square (about 26 x 26 pixels) around the rotated position.
  const std::vector<Color> pixels = test::readPixels(0, 0, test::kGlTestWidth, test::kGlTestHeight);
  int count = 0, minX = 9999, maxX = -1, minY = 9999, maxY = -1;
  for (int y = 0; y < test::kGlTestHeight; ++y) {
    for (int x = 0; x < test::kGlTestWidth; ++x) {
      if (!lit(pixels[size_t(y * test::kGlTestWidth + x)])) continue;
      ++count;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  // The tolerance allows one pixel more or less per side: 25 x 25 = 625 and 27 x 27 = 729 pass, 24
  // x 24 = 576 does not.
  EXPECT_NEAR(count, 26 * 26, 60);
  EXPECT_EQ(count, (maxX - minX + 1) * (maxY - minY + 1));  // a filled upright rectangle
  const float c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  EXPECT_TRUE(lit(pixelAt(0.5f * c, 0.5f * s)));
}

// ---- SceneTransform and SceneTransformUV ----

TEST_F(SceneStructureTest, TransformRotatesItsChildAndRestoresTheModelview) {
  MeshLeaf leaf(quadMesh(0.4f, -0.1f, 0.6f, 0.1f));  // around (0.5, 0, 0)
  SceneTransform transform;
  transform.connectInput(&leaf.scene);
  transform.rotation.setValue({0, 0, kPi / 2});
  // Starts from a matrix other than the identity; otherwise a transform that reset it instead of
  // restoring it would pass.
  glTranslatef(0.0f, 0.0f, 0.25f);
  const Matrix4 before = currentMatrix(GL_MODELVIEW_MATRIX);
  renderBothPasses(transform);
  EXPECT_TRUE(lit(pixelAt(0, 0.5f)));
  EXPECT_FALSE(lit(pixelAt(0.5f, 0)));
  EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), before);
}

// The second connection makes the input count wrong, so the recompute must keep the matrix of the
// 0.25 shift and still clear the dirty flag. The centre probe would notice a draw with that kept
// matrix: the quad would then span -0.25 to 0.75.
TEST_F(SceneStructureTest, TransformWithTwoInputsDrawsNothingAndKeepsItsMatrix) {
  MeshLeaf leaf(quadMesh(-0.5f, -0.5f, 0.5f, 0.5f));
  SceneTransform transform;
  transform.connectInput(&leaf.scene);
  transform.translation.setValue({0.25f, 0, 0});
  transform.compute();
  const Matrix4 kept = transform.matrix;
  transform.connectInput(&leaf.scene);
  transform.translation.setValue({0.75f, 0, 0});
  RenderContext context;
  renderDrawPass(transform, context);
  EXPECT_FALSE(transform.isDirty());
  EXPECT_EQ(transform.matrix, kept);
  EXPECT_FALSE(lit(pixelAt(0, 0)));
}

TEST_F(SceneStructureTest, UvTransformAppliesToTheTextureMatrixOnlyAroundItsChild) {
  test::StateProbe probe;
  Matrix4 seen;
  GLint modeSeen = 0;
  // The texture matrix is the identity again once the transform returns, so it has to be captured
  // during the child's draw.
  probe.onDraw = [&](RenderContext&) {
    glGetFloatv(GL_TEXTURE_MATRIX, seen.m.data());
    glGetIntegerv(GL_MATRIX_MODE, &modeSeen);
  };
  SceneTransformUV transform;
  transform.connectInput(&probe);
  transform.translation.setValue({0.5f, 0.25f, 0});
  // A mode other than modelview on entry shows that the child draws with the modelview selected
  // and that the caller's mode comes back.
  glMatrixMode(GL_PROJECTION);
  RenderContext context;
  renderDrawPass(transform, context);
  EXPECT_EQ(seen[12], 0.5f);
  EXPECT_EQ(seen[13], 0.25f);
  EXPECT_EQ(modeSeen, GL_MODELVIEW);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
  EXPECT_EQ(currentMatrix(GL_TEXTURE_MATRIX), Matrix4::identity());
}

// ---- SceneMultiply ----

class SceneMultiplyTest : public SceneStructureTest {
 protected:
  void SetUp() override {
    SceneStructureTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    // Four places one unit apart fill the width from -0.5 to 3.5. At 64 pixels per place, drawnAt
    // samples columns 32, 96, 160 and 224, the middle of each.
    glOrtho(-0.5, 3.5, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    multiply.connectInput(&leaf.scene);
    multiply.translation.setValue({1, 0, 0});
  }
  // Which of the places x = 0, 1, 2, 3 show the child.
  static std::vector<bool> drawnAt() {
    std::vector<bool> drawn;
    for (int x = 0; x < 4; ++x) drawn.push_back(lit(test::readPixel(int((x + 0.5f) * 64), 128)));
    return drawn;
  }
  void renderAgain() {
    glClear(GL_COLOR_BUFFER_BIT);
    RenderContext context;
    renderDrawPass(multiply, context);
  }
  // Declared before multiply, which points to it, so that it is destroyed after it.
  MeshLeaf leaf{quadMesh(-0.2f, -0.2f, 0.2f, 0.2f)};
  SceneMultiply multiply;
};

// Copy n stands under the n-th power of the step matrix: with a step of 1 along x, a count of 3
// fills places 0, 1 and 2.
TEST_F(SceneMultiplyTest, DrawsTheChildUnderEachPower) {
  multiply.count.setValue(3);
  renderAgain();
  EXPECT_EQ(drawnAt(), (std::vector<bool>{true, true, true, false}));
  ASSERT_EQ(multiply.childCount(), 3);
  auto* copy = dynamic_cast<SceneTransform*>(multiply.child(2));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->matrix[12], 2.0f);
  EXPECT_EQ(copy->childCount(), 1);
}

TEST_F(SceneMultiplyTest, CountZeroDrawsNothing) {
  multiply.count.setValue(0);
  renderAgain();
  EXPECT_EQ(drawnAt(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(multiply.childCount(), 0);

  multiply.count.setValue(2);
  renderAgain();
  EXPECT_EQ(multiply.childCount(), 2);
  multiply.count.setValue(0);  // the copies stay, none is shown
  renderAgain();
  EXPECT_EQ(multiply.childCount(), 0);
  EXPECT_EQ(drawnAt(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(SceneMultiplyTest, CountOutsideTheCopyRangeDrawsNothing) {
  for (int32_t count : {-4, SceneMultiply::kMaxCopies + 1, INT32_MAX}) {
    // Each round starts with two visible copies, so a bad count must hide existing copies and not
    // just fail to add new ones.
    multiply.count.setValue(2);
    renderAgain();
    multiply.count.setValue(count);
    renderAgain();
    EXPECT_EQ(multiply.childCount(), 0) << count;
    EXPECT_EQ(drawnAt(), (std::vector<bool>{false, false, false, false})) << count;
  }
}

// ---- SceneAdd and SceneExtract ----

struct ExtractCase {
  const char* name;
  int32_t index;
  std::vector<bool> drawn;
};

class SceneExtractTest : public test::GlSceneTest,
                         public testing::WithParamInterface<ExtractCase> {};

TEST_P(SceneExtractTest, DrawsOnlyTheChosenScene) {
  MeshLeaf a(quadMesh(-0.8f, -0.2f, -0.4f, 0.2f));
  MeshLeaf b(quadMesh(-0.2f, -0.2f, 0.2f, 0.2f));
  MeshLeaf c(quadMesh(0.4f, -0.2f, 0.8f, 0.2f));
  SceneAdd add;
  add.connectInput(&a.scene);
  add.connectInput(&b.scene);
  add.connectInput(&c.scene);
  SceneExtract extract;
  extract.connectInput(&add);
  // The index counts the inputs of the SceneAdd, not those of the extract node; with three of
  // them, 3 is the first one out of range.
  extract.index.setValue(GetParam().index);
  RenderContext context;
  renderDrawPass(extract, context);
  const std::vector<bool> drawn = {lit(pixelAt(-0.6f, 0)), lit(pixelAt(0, 0)),
                                   lit(pixelAt(0.6f, 0))};
  EXPECT_EQ(drawn, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneExtractTest,
                         testing::Values(ExtractCase{"First", 0, {true, false, false}},
                                         ExtractCase{"Second", 1, {false, true, false}},
                                         ExtractCase{"PastTheEnd", 3, {false, false, false}},
                                         ExtractCase{"Negative", -1, {false, false, false}}),
                         test::CaseName());

TEST_F(SceneStructureTest, AddDrawsEveryInputAndSkipsOtherClasses) {
  MeshLeaf a(quadMesh(-0.8f, -0.2f, -0.4f, 0.2f));
  MeshLeaf c(quadMesh(0.4f, -0.2f, 0.8f, 0.2f));
  FloatOperator notAScene(0.0f);
  SceneAdd add;
  add.connectInput(&a.scene);
  // Sits between the two scenes, so that stopping at it instead of skipping it would lose the
  // right quad.
  add.connectInput(&notAScene);
  add.connectInput(&c.scene);
  renderBothPasses(add);
  EXPECT_TRUE(lit(pixelAt(-0.6f, 0)));
  EXPECT_TRUE(lit(pixelAt(0.6f, 0)));
}

// ---- traverse ----

TEST(TraverseTest, VisitsSceneChildrenDepthFirst) {
  MeshLeaf a(quadMesh(0, 0, 1, 1)), b(quadMesh(0, 0, 1, 1));
  SceneTransform transform;
  transform.connectInput(&a.scene);
  SceneAdd root;
  root.connectInput(&transform);
  root.connectInput(&b.scene);
  std::vector<SceneOperator*> pre, post;
  // The first callback runs before a node's children, the second after them: a and transform are
  // both closed before b is entered, and root closes last.
  traverse(
      &root, [&](SceneOperator* n) { pre.push_back(n); },
      [&](SceneOperator* n) { post.push_back(n); });
  EXPECT_EQ(pre, (std::vector<SceneOperator*>{&root, &transform, &a.scene, &b.scene}));
  EXPECT_EQ(post, (std::vector<SceneOperator*>{&a.scene, &transform, &b.scene, &root}));
}

}  // namespace
}  // namespace halvik
