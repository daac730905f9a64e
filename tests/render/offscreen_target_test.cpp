/*
 * Checks the pool of offscreen targets and the bind, resolve and sampling calls against a live GL
 * context. The pool tests follow record addresses and texture names through acquire and release to
 * show when a record is reused and when its GL objects are deleted. The target tests bind a
 * target, draw or clear, and look at the resulting texture or GL state. Each test makes the test
 * context current before it creates its TargetPool, because GL names mean something only in a
 * context.
 */
#include "render/offscreen_target.h"

#include <gtest/gtest.h>

#include "platform/gl.h"
#include "render_fixtures.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

TEST(TargetPoolTest, ReleasedTargetIsReusedWithItsTexture) {
  ASSERT_TRUE(test::useGlTestContext());
  TargetPool pool;
  OffscreenTarget* a = pool.acquire({37, 29}, false);
  const uint32_t texture = a->colorTexture.name();
  // releaseTarget nulls the pointer passed to it, so the address is copied first for the
  // comparison with b.
  OffscreenTarget* kept = a;
  releaseTarget(a);
  EXPECT_EQ(a, nullptr);

  OffscreenTarget* b = pool.acquire({37, 29}, false);
  EXPECT_EQ(b, kept);
  EXPECT_EQ(b->colorTexture.name(), texture);

  OffscreenTarget* c = pool.acquire({37, 29}, false);  // b is held: a new one
  EXPECT_NE(c, b);
  releaseTarget(b);
  releaseTarget(c);
}

TEST(TargetPoolTest, DepthAndPlainTargetsNeverMix) {
  ASSERT_TRUE(test::useGlTestContext());
  TargetPool pool;
  OffscreenTarget* withDepth = pool.acquire({41, 23}, true);
  EXPECT_TRUE(withDepth->hasDepth);
  EXPECT_NE(withDepth->depthTexture.name(), 0u);
  OffscreenTarget* depthRecord = withDepth;
  releaseTarget(withDepth);

  // The free record has the same size, so only the depth flag keeps the pool from handing it out
  // here.
  OffscreenTarget* plain = pool.acquire({41, 23}, false);
  EXPECT_NE(plain, depthRecord);
  EXPECT_FALSE(plain->hasDepth);
  EXPECT_EQ(plain->depthTexture.name(), 0u);
  OffscreenTarget* plainRecord = plain;
  releaseTarget(plain);

  OffscreenTarget* again = pool.acquire({41, 23}, true);
  EXPECT_EQ(again, depthRecord);
  OffscreenTarget* plainAgain = pool.acquire({41, 23}, false);
  EXPECT_EQ(plainAgain, plainRecord);
  releaseTarget(again);
  releaseTarget(plainAgain);
}

TEST(TargetPoolTest, FreesTheObjectsOfTargetsNobodyHoldsAndAllWhenItGoes) {
  ASSERT_TRUE(test::useGlTestContext());
  uint32_t held = 0, given = 0;
  {
    TargetPool pool;
    OffscreenTarget* kept = pool.acquire({17, 13}, true);
    OffscreenTarget* back = pool.acquire({17, 13}, true);
    held = kept->colorTexture.name();
    given = back->colorTexture.name();
    releaseTarget(back);
    // Of the two records only the returned one is free, so one stays and its texture lives on.
    pool.releaseFree();
    EXPECT_EQ(pool.count(), 1);
    EXPECT_FALSE(glIsTexture(given));
    EXPECT_TRUE(glIsTexture(held));
    releaseTarget(kept);
  }
  // Releasing kept only gave the record back; the pool's destructor deletes its texture, which is
  // checked by the name copied out beforehand.
  EXPECT_FALSE(glIsTexture(held));
}

TEST(OffscreenTargetTest, MultisampledTargetResolvesAndDisablesMultisampling) {
  ASSERT_TRUE(test::useGlTestContext());
  TargetPool pool;
  // An optional feature of the GL driver, not a package: a driver may lack it (Mesa has it).
  if (!gl::multisampleTargets()) GTEST_SKIP() << "no multisampled targets here";
  OffscreenTarget* t = pool.acquire({32, 18}, true);
  setTargetSampling(*t, 4, true);

  bindTarget(*t);
  EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The clear colour is context state and would outlast this test, so it goes back to GL's initial
  // value.
  glClearColor(0, 0, 0, 0);
  resolveTarget(*t);
  EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
  EXPECT_TRUE(
      test::colorNear(test::readTexture(t->colorTexture.name()).at(5, 5), Color{0, 0, 255, 255}));

  // The edge of a triangle is blended where four samples a pixel cover it in part.
  EXPECT_GT(test::blendedEdgePixels(*t), 0);

  // Back to a plain target before it goes back to the pool: the same edge is hard.
  setTargetSampling(*t, 0, true);
  EXPECT_EQ(test::blendedEdgePixels(*t), 0);
  releaseTarget(t);
  test::useGlTestContext();
}

TEST(OffscreenTargetTest, LostFramebufferIsRecreatedAtBind) {
  ASSERT_TRUE(test::useGlTestContext());
  TargetPool pool;
  OffscreenTarget* t = pool.acquire({35, 21}, false);
  const GLuint lost = t->framebuffer.name();
  // Deletes the framebuffer behind the target's back: the record still holds the old name.
  gl::glDeleteFramebuffers(1, &lost);
  bindTarget(*t);
  // GL may hand out the deleted name again, so the test asks whether the current name is a live
  // framebuffer, not whether it changed.
  EXPECT_TRUE(gl::glIsFramebuffer(t->framebuffer.name()));
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(uint32_t(bound), t->framebuffer.name());
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 35);
  EXPECT_EQ(viewport[3], 21);
  releaseTarget(t);
  test::useGlTestContext();
}

}  // namespace
}  // namespace halvik
