// Small fixtures shared by the scene tests: hand-made meshes, a texture source standing in for
// a render operator, a probe that reports GL state while a subtree draws, and a GL fixture
// that leaves the shared context as it found it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/gl.h"
#include "render/render_operator.h"
#include "scene/mesh_generators.h"
#include "scene/scene_structure.h"
#include "support/gl_test_context.h"

namespace halvik::test {

// One quad in the plane z = 0 from (x0, y0) to (x1, y1), counter-clockwise seen from +z.
inline std::unique_ptr<SimpleMesh> quadMesh(float x0, float y0, float x1, float y1,
                                            Color color = rgba(255, 255, 255, 255)) {
  auto mesh = std::make_unique<SimpleMesh>();
  MeshQuad q;
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) {
    q.v[i].position = Vector3(xs[i], ys[i], 0.0f);
    q.v[i].color = color;
  }
  mesh->mesh.quads.push_back(q);
  return mesh;
}

// A mesh leaf: the mesh and the MeshToScene drawing it.
struct MeshLeaf {
  std::unique_ptr<SimpleMesh> mesh;
  MeshToScene scene;
  explicit MeshLeaf(std::unique_ptr<SimpleMesh> m) : mesh(std::move(m)) {
    scene.connectInput(mesh.get());
  }
};

// Stands in for a render operator whose result is a GL texture.
class TextureSource : public RenderOperator {
 public:
  int32_t typeId() const override { return 9001; }
  uint32_t outputTexture() const override { return texture; }
  uint32_t texture = 0;
};

// Calls onDraw while rendered in the draw pass and counts its renders per pass.
class StateProbe : public SceneOperator {
 public:
  int32_t typeId() const override { return 9002; }
  void compute() override { markClean(); }
  void render(RenderContext& context) override {
    ++renders[context.pass == RenderContext::drawPass ? 1 : 0];
    if (context.pass == RenderContext::drawPass && onDraw) onDraw(context);
  }
  std::function<void(RenderContext&)> onDraw;
  int renders[2] = {0, 0};
};

// Orthographic view of x and y in [-1, 1], black background, no depth test or lighting; all
// attributes and matrices are restored afterwards.
class GlSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(useGlTestContext());
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
      glMatrixMode(mode);
      glPushMatrix();
      glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
      glMatrixMode(mode);
      glPopMatrix();
    }
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  // Pixel of the point (x, y) of the orthographic view.
  static Color pixelAt(float x, float y) {
    return readPixel(int((x + 1.0f) * 0.5f * kGlTestWidth), int((y + 1.0f) * 0.5f * kGlTestHeight));
  }
  static bool lit(Color c) { return c.r > 128 || c.g > 128 || c.b > 128; }

  static void renderBothPasses(SceneOperator& root) {
    RenderContext context;
    pull(&root);
    root.render(context);
    context.pass = RenderContext::drawPass;
    root.render(context);
  }
  static void renderDrawPass(SceneOperator& root, RenderContext& context) {
    context.pass = RenderContext::drawPass;
    pull(&root);
    root.render(context);
  }
};

}  // namespace halvik::test
