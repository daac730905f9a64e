/*
 * Checks what a camera does to the GL state by reading matrices, pixels and depth back after it
 * has rendered. Tests of clearing first fill the buffers with red and depth 0.5, so that a cleared
 * buffer differs from an untouched one. Most tests go through renderDrawPass; the light pass test
 * calls pull and render itself, and the last test runs both passes to count how often the child is
 * drawn.
 */
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene_fixtures.h"
#include "support/case_name.h"

namespace halvik {
namespace {

class CameraTest : public test::GlSceneTest {
 protected:
  // GL writes its matrices column by column, and Matrix4 stores them the same way, so no
  // transposing is needed. Entry 14 is thus row 2 of column 3, the z translation.
  static Matrix4 matrix(GLenum which) {
    Matrix4 m;
    glGetFloatv(which, m.m.data());
    return m;
  }
  static float depthAt(int x, int y) {
    // Starts outside the range 0 to 1, so a read that writes nothing cannot pass for a depth.
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  }
  // Red colour and depth 0.5 everywhere, so that clears show.
  static void fillBuffers() {
    glClearColor(1, 0, 0, 1);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);  // what the camera's depth clear writes
  }
};

TEST_F(CameraTest, DefaultsClearAndLookAtTheOrigin) {
  fillBuffers();
  glMatrixMode(GL_TEXTURE);
  // Moves the texture matrix off the identity, so that the check below shows the camera resetting
  // it.
  glTranslatef(3, 0, 0);
  Camera camera;
  RenderContext context;
  renderDrawPass(camera, context);

  EXPECT_EQ(test::readPixel(10, 10), rgba(0, 0, 0, 255));
  EXPECT_NEAR(depthAt(10, 10), 1.0f, 1e-6);
  const Matrix4 projection = matrix(GL_PROJECTION_MATRIX);
  // The cotangent of half of a 45 degree view angle, about 2.414. Divided by the 4:3 aspect ratio
  // it gives about 1.811 for the x scale.
  const double f = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);
  EXPECT_NEAR(projection[5], f, 1e-5);
  EXPECT_NEAR(projection[0], f / (4.0 / 3.0), 1e-5);
  EXPECT_NEAR(projection[10], -(1000.0 + 0.001) / (1000.0 - 0.001), 1e-5);
  EXPECT_NEAR(projection[14], -2.0 * 1000.0 * 0.001 / (1000.0 - 0.001), 1e-7);
  // From (0, 0, -5) towards +z with up +y: x flips, the origin lies 5 ahead.
  const Matrix4 view = matrix(GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(view[0], -1.0f, 1e-6);
  EXPECT_NEAR(view[5], 1.0f, 1e-6);
  EXPECT_NEAR(view[10], -1.0f, 1e-6);
  EXPECT_NEAR(view[14], -5.0f, 1e-6);
  EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), Matrix4::identity());
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

struct ClearMaskCase {
  const char* name;
  int32_t mask;
  bool colourCleared, depthCleared;
};

// CameraTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class CameraClearTest : public CameraTest, public testing::WithParamInterface<ClearMaskCase> {};

TEST_P(CameraClearTest, ClearsTheMaskedBuffers) {
  fillBuffers();
  Camera camera;
  camera.clearMask.setValue(GetParam().mask);
  // Blue differs from both the red fill and the default black, so the pixel shows that the set
  // colour was used.
  camera.clearColour.setValue(rgba(0, 0, 255, 255));
  RenderContext context;
  renderDrawPass(camera, context);
  EXPECT_EQ(test::readPixel(5, 5),
            GetParam().colourCleared ? rgba(0, 0, 255, 255) : rgba(255, 0, 0, 255));
  EXPECT_NEAR(depthAt(5, 5), GetParam().depthCleared ? 1.0f : 0.5f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraClearTest,
                         testing::Values(ClearMaskCase{"Nothing", 0, false, false},
                                         ClearMaskCase{"ColourOnly", 1, true, false},
                                         ClearMaskCase{"DepthOnly", 2, false, true},
                                         ClearMaskCase{"Both", 3, true, true}),
                         test::CaseName());

TEST_F(CameraTest, RollTurnsTheUpDirection) {
  Camera camera;
  camera.roll.setValue(std::numbers::pi_v<float> / 2);
  RenderContext context;
  renderDrawPass(camera, context);
  // Row 1 of the view is the up direction: (0, 1, 0) rolled about +z gives (-1, 0, 0).
  const Matrix4 view = matrix(GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(view.at(1, 0), -1.0f, 1e-6);
  EXPECT_NEAR(view.at(1, 1), 0.0f, 1e-6);
  EXPECT_NEAR(view.at(1, 2), 0.0f, 1e-6);
}

TEST_F(CameraTest, LightPassOnlySetsTheView) {
  fillBuffers();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // An unusual projection, so that any write to it by the camera would show.
  glScalef(2, 2, 2);
  const Matrix4 projection = matrix(GL_PROJECTION_MATRIX);
  Camera camera;
  camera.eyeOffset.setValue({0, 0, -5});  // eye at (0, 0, -10)
  RenderContext context;
  pull(&camera);
  camera.render(context);
  EXPECT_EQ(test::readPixel(5, 5), rgba(255, 0, 0, 255));
  EXPECT_NEAR(depthAt(5, 5), 0.5f, 1e-6);
  EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
  EXPECT_NEAR(matrix(GL_MODELVIEW_MATRIX)[14], -10.0f, 1e-5);
}

TEST_F(CameraTest, RendersItsChildInBothPasses) {
  test::StateProbe probe;
  Camera camera;
  camera.connectInput(&probe);
  renderBothPasses(camera);
  // Zero would mean that the pass skipped the child, two that it drew it twice.
  EXPECT_EQ(probe.renders[0], 1);
  EXPECT_EQ(probe.renders[1], 1);
}

}  // namespace
}  // namespace halvik
