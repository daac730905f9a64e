/*
 * Checks the extension lookup and the headless GL context that other drawing tests rely on. The
 * table hands hasExtension a list and a wanted name as plain strings and sets up no context. The
 * last test makes a context current first, then clears, reads a pixel back and asks for an
 * extension by name alone.
 */
#include <gtest/gtest.h>

#include "platform/gl.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

struct ExtensionCase {
  const char* name;
  const char* extensions;
  const char* wanted;
  bool expected;
};

class HasExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(HasExtensionTest, MatchesWholeTokensOnly) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(gl::hasExtension(c.extensions, c.wanted), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasExtensionTest,
    testing::Values(
        ExtensionCase{"SecondOfTwo", "GL_ARB_multitexture GL_ARB_multisample",
                      "GL_ARB_multisample", true},
        ExtensionCase{"FirstOfTwo", "GL_ARB_multitexture GL_ARB_multisample",
                      "GL_ARB_multitexture", true},
        ExtensionCase{"LongerTokenOnly", "GL_ARB_multisampleX", "GL_ARB_multisample", false},
        ExtensionCase{"LeadingSpaces", "   GL_ARB_multisample", "GL_ARB_multisample", true},
        ExtensionCase{"RepeatedSpaces", "GL_A   GL_ARB_multisample  ", "GL_ARB_multisample",
                      true},
        ExtensionCase{"PrefixOfWanted", "GL_ARB_multi GL_B", "GL_ARB_multisample", false},
        ExtensionCase{"Empty", "", "GL_ARB_multisample", false}),
    test::CaseName());

TEST(HeadlessContextTest, ClearsAndReadsBack) {
  // GL calls need a current context, so the test stops here without one.
  ASSERT_TRUE(test::useGlTestContext());
  // Components of exactly 0 and 1 become 0 and 255 without rounding, so the pixel can be compared
  // exactly.
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const Color c = test::readPixel(10, 10);
  EXPECT_EQ(c, rgba(255, 0, 0, 255));
  EXPECT_TRUE(gl::hasExtension("GL_EXT_framebuffer_object"));
}

}  // namespace
}  // namespace halvik
