// The shader path's matrix stacks against GL's own: each case is a sequence of matrix
// operations run on the fixed-function pipeline (read back with glGetFloatv) and on
// MatrixStacks; every matrix must agree.
#include "gpu/matrix_stacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using gpu::MatrixMode;

enum class Op {
  Mode,
  Identity,
  Translate,
  Rotate,
  Scale,
  Ortho,
  Frustum,
  Perspective,
  LookAt,
  Mult,
  Push,
  Pop
};

// Both runners index the arguments directly, so their number has to match the op: 1 for Mode, 3
// for Translate and Scale, 4 for Rotate and Perspective, 6 for Ortho and Frustum, 9 for LookAt, 16
// for Mult. They are doubles because glOrtho, glFrustum and the glu calls take doubles; the float
// calls narrow them where they are used.
struct Step {
  Op op;
  std::vector<double> a;
};

struct MatrixCase {
  const char* name;
  std::vector<Step> steps;
};

// In the first case the Pop discards the inner Scale and the -120 degree Rotate, leaving LookAt,
// Translate, Rotate, Translate on a stack still two deep. The second ends with the texture stack
// two deep. In the third the first Pop brings LookAt back and the second finds only the bottom
// matrix, which must stay as it is. Its up vector is -z because the view runs along y, and an up
// vector parallel to the view defines no camera.
const MatrixCase kCases[] = {
    {"CameraAndNestedTransforms",
     {{Op::Mode, {1}},
      {Op::Identity, {}},
      {Op::Perspective, {50, 16.0 / 9.0, 0.5, 200}},
      {Op::Mode, {0}},
      {Op::Identity, {}},
      {Op::LookAt, {3, 4, 10, 0, 1, 0, 0, 1, 0}},
      {Op::Push, {}},
      {Op::Translate, {1, -2, 0.5}},
      {Op::Rotate, {37, 0.3, 1, 0.2}},
      {Op::Push, {}},
      {Op::Scale, {2, 0.5, 1.5}},
      {Op::Rotate, {-120, 0, 0, 1}},
      {Op::Pop, {}},
      {Op::Translate, {0, 3, 0}}}},
    {"OrthoAndTextureMatrix",
     {{Op::Mode, {1}},
      {Op::Identity, {}},
      {Op::Ortho, {-1, 1, -1, 1, -10, 10}},
      {Op::Mode, {2}},
      {Op::Identity, {}},
      {Op::Push, {}},
      {Op::Translate, {0.5, 0.5, 0}},
      {Op::Rotate, {45, 0, 0, 1}},
      {Op::Scale, {2, 2, 1}},
      {Op::Mode, {0}},
      {Op::Identity, {}},
      {Op::Mult, {1, 0.2, 0, 0, 0, 1, 0.1, 0, 0.3, 0, 1, 0, 4, 5, 6, 1}}}},
    {"FrustumLookingStraightDownAndPopsPastTheBottom",
     {{Op::Mode, {1}},
      {Op::Identity, {}},
      {Op::Frustum, {-0.4, 0.6, -0.3, 0.3, 1, 50}},
      {Op::Mode, {0}},
      {Op::Identity, {}},
      {Op::LookAt, {0, 10, 0, 0, 0, 0, 0, 0, -1}},
      {Op::Push, {}},
      {Op::Rotate, {90, 1, 0, 0}},
      {Op::Pop, {}},
      {Op::Pop, {}}}},
};

// Takes a query name such as GL_MODELVIEW_MATRIX, not a mode name, and reads the top of that stack
// whatever the current matrix mode is.
std::array<float, 16> glMatrix(GLenum which) {
  std::array<float, 16> m{};
  glGetFloatv(which, m.data());
  return m;
}

void runOnPipeline(const MatrixCase& c) {
  // Indexed by Mode's argument. runOnStacks casts the same number to MatrixMode, so this order has
  // to agree with that enum's values.
  constexpr GLenum kModes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
  for (const Step& s : c.steps) {
    const auto& a = s.a;
    switch (s.op) {
      case Op::Mode:
        glMatrixMode(kModes[int(a[0])]);
        break;
      case Op::Identity:
        glLoadIdentity();
        break;
      case Op::Translate:
        glTranslatef(float(a[0]), float(a[1]), float(a[2]));
        break;
      case Op::Rotate:
        glRotatef(float(a[0]), float(a[1]), float(a[2]), float(a[3]));
        break;
      case Op::Scale:
        glScalef(float(a[0]), float(a[1]), float(a[2]));
        break;
      case Op::Ortho:
        glOrtho(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case Op::Frustum:
        glFrustum(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case Op::Perspective:
        gluPerspective(a[0], a[1], a[2], a[3]);
        break;
      case Op::LookAt:
        gluLookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        break;
      case Op::Mult: {
        float m[16];
        for (int i = 0; i < 16; ++i) m[i] = float(a[size_t(i)]);
        glMultMatrixf(m);
        break;
      }
      case Op::Push:
        glPushMatrix();
        break;
      case Op::Pop:
        glPopMatrix();
        break;
    }
  }
  // Error flags stay set until glGetError reads them, so one left here would surface in a later,
  // unrelated check.
  while (glGetError() != GL_NO_ERROR) {  // the underflowing pop's
  }
}

void runOnStacks(const MatrixCase& c, gpu::MatrixStacks& stacks) {
  for (const Step& s : c.steps) {
    const auto& a = s.a;
    const auto f = [&](size_t i) { return float(a[i]); };
    switch (s.op) {
      case Op::Mode:
        stacks.matrixMode(MatrixMode(int(a[0])));
        break;
      case Op::Identity:
        stacks.loadIdentity();
        break;
      case Op::Translate:
        stacks.translate(f(0), f(1), f(2));
        break;
      case Op::Rotate:
        stacks.rotate(f(0), f(1), f(2), f(3));
        break;
      case Op::Scale:
        stacks.scale(f(0), f(1), f(2));
        break;
      case Op::Ortho:
        stacks.ortho(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case Op::Frustum:
        stacks.frustum(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case Op::Perspective:
        stacks.perspective(a[0], a[1], a[2], a[3]);
        break;
      case Op::LookAt:
        // gluLookAt gets doubles and this call gets floats, but the cases give only whole numbers
        // here, so the narrowing loses nothing.
        stacks.lookAt({f(0), f(1), f(2)}, {f(3), f(4), f(5)}, {f(6), f(7), f(8)});
        break;
      case Op::Mult: {
        gpu::Matrix4 m;
        for (size_t i = 0; i < 16; ++i) m.m[i] = f(i);
        stacks.multMatrix(m);
        break;
      }
      case Op::Push:
        stacks.pushMatrix();
        break;
      case Op::Pop:
        stacks.popMatrix();
        break;
    }
  }
}

void expectNear(const std::array<float, 16>& expected, const gpu::Matrix4& actual,
                const char* which) {
  for (size_t i = 0; i < 16; ++i) {
    // The tolerance is 1e-5 up to magnitude 1 and grows with the value beyond that: an expected
    // -10 may be off by 1e-4. A failed EXPECT does not end the test, so the stack cleanup still
    // runs after a mismatch.
    EXPECT_NEAR(actual.m[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i])))
        << which << " element " << i;
  }
}

class MatrixStacksTest : public testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixStacksTest, AgreeWithTheFixedFunctionStacks) {
  ASSERT_TRUE(test::useGlTestContext());
  const MatrixCase& c = GetParam();
  // All three matrices are compared even if a case leaves one untouched, as the first does with
  // texture, so GL must start from identity in each mode.
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  runOnPipeline(c);
  gpu::FixedState state;
  // The results are read from state, not from stacks, so state has to outlive it.
  gpu::MatrixStacks stacks(state);
  runOnStacks(c, stacks);
  expectNear(glMatrix(GL_MODELVIEW_MATRIX), state.modelview, "modelview");
  expectNear(glMatrix(GL_PROJECTION_MATRIX), state.projection, "projection");
  expectNear(glMatrix(GL_TEXTURE_MATRIX), state.texture, "texture");
  // Give back what the other tests expect.
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glLoadIdentity();
    GLint depth = 1;
    glGetIntegerv(mode == GL_MODELVIEW    ? GL_MODELVIEW_STACK_DEPTH
                  : mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH
                                          : GL_TEXTURE_STACK_DEPTH,
                  &depth);
    // Removes levels a case left pushed; at depth 1 another pop would underflow.
    for (; depth > 1; --depth) glPopMatrix();
    // The pops uncover the case's own bottom matrix, for example LookAt in the first case, so
    // identity has to be loaded again after them.
    glLoadIdentity();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixStacksTest, testing::ValuesIn(kCases), test::CaseName());

}  // namespace
}  // namespace halvik
