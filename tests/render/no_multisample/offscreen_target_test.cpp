// The offscreen targets in a GL context that reports no GL_ARB_multisample, where a request for
// samples must give plain single-sampled targets. Mesa cannot switch multisampling off, but
// its extension override leaves the extension out of the string the engine reads. Mesa reads
// the override once per process, before the first context, so these tests are a program of
// their own whose main sets it.
#include "render/offscreen_target.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gl.h"
#include "render/render_fixtures.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

TEST(WithoutMultisampleTest, SamplesAreIgnored) {
  ASSERT_TRUE(test::useGlTestContext());
  ASSERT_FALSE(gl::hasExtension("GL_ARB_multisample"))
      << "Mesa's MESA_EXTENSION_OVERRIDE no longer hides the extension";
  TargetPool pool;
  OffscreenTarget* t = pool.acquire({33, 19}, false);
  setTargetSampling(*t, 4, true);

  // Drawn single-sampled: no edge pixel is blended.
  EXPECT_EQ(test::blendedEdgePixels(*t), 0);

  // Binding and resolving leave GL_MULTISAMPLE as they find it.
  glDisable(GL_MULTISAMPLE);
  bindTarget(*t);
  EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
  glEnable(GL_MULTISAMPLE);
  resolveTarget(*t);
  EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
  glDisable(GL_MULTISAMPLE);

  setTargetSampling(*t, 0, true);
  releaseTarget(t);
  test::useGlTestContext();
}

}  // namespace
}  // namespace halvik

int main(int argc, char** argv) {
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_multisample", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
