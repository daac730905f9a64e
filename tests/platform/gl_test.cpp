/*
 * Checks the OpenGL support layer: matching names in an extension list, turning a renderer choice
 * into the kinds of context to try, creating a headless context of each kind, and the holders that
 * own GL object names. Tests that call GL first make a context current, through
 * test::useGlTestContext() or makeHeadlessContext(). The renderer choice, the current context and
 * the loaded entry points outlast a single call, so the tests that change them set them back at
 * their end.
 */
#include "platform/gl.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gl_objects.h"
#include "platform/headless_context.h"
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

// A plain substring search is not enough here: it would find GL_ARB_multisample inside
// GL_ARB_multisampleX and answer true where false is expected.
TEST_P(HasExtensionTest, MatchesWholeTokensOnly) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(gl::hasExtension(c.extensions, c.wanted), c.expected);
}

// PrefixOfWanted guards the opposite slip to LongerTokenOnly: comparing only as many characters as
// the token has would accept GL_ARB_multi, which equals the first 12 characters of the wanted
// name. RepeatedSpaces checks that a run of spaces does not end the scan early.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasExtensionTest,
    testing::Values(
        ExtensionCase{"SecondOfTwo", "GL_ARB_multitexture GL_ARB_multisample", "GL_ARB_multisample",
                      true},
        ExtensionCase{"FirstOfTwo", "GL_ARB_multitexture GL_ARB_multisample", "GL_ARB_multitexture",
                      true},
        ExtensionCase{"LongerTokenOnly", "GL_ARB_multisampleX", "GL_ARB_multisample", false},
        ExtensionCase{"LeadingSpaces", "   GL_ARB_multisample", "GL_ARB_multisample", true},
        ExtensionCase{"RepeatedSpaces", "GL_A   GL_ARB_multisample  ", "GL_ARB_multisample", true},
        ExtensionCase{"PrefixOfWanted", "GL_ARB_multi GL_B", "GL_ARB_multisample", false},
        ExtensionCase{"Empty", "", "GL_ARB_multisample", false}),
    test::CaseName());

TEST(HeadlessContextTest, ClearsAndReadsBack) {
  ASSERT_TRUE(test::useGlTestContext());
  // Components of 0 and 1 become exactly 0 and 255 in eight bits, so the pixel can be compared
  // without a tolerance.
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const Color c = test::readPixel(10, 10);
  EXPECT_EQ(c, rgba(255, 0, 0, 255));
  EXPECT_TRUE(gl::hasExtension("GL_EXT_framebuffer_object"));
}

TEST(RendererChoiceTest, NamesAndTheKindsOfContextTried) {
  struct Case {
    const char* text;
    gl::RendererChoice choice;
    std::vector<gl::ContextApi> tried;
  };
  using gl::ContextApi;
  // The order within each list counts, as the vectors are compared element by element: auto must
  // try Compatibility before Core, and Core before Es.
  const Case cases[] = {
      {"auto",
       gl::RendererChoice::Auto,
       {ContextApi::Compatibility, ContextApi::Core, ContextApi::Es}},
      {"legacy", gl::RendererChoice::Legacy, {ContextApi::Compatibility}},
      {"modern", gl::RendererChoice::Modern, {ContextApi::Core, ContextApi::Es}},
      {"core", gl::RendererChoice::Core, {ContextApi::Core}},
      {"es", gl::RendererChoice::Es, {ContextApi::Es}},
  };
  const gl::RendererChoice before = gl::rendererChoice();
  for (const Case& c : cases) {
    gl::RendererChoice parsed = gl::RendererChoice::Auto;
    ASSERT_TRUE(gl::parseRendererChoice(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed, c.choice) << c.text;
    gl::chooseRenderer(parsed);
    const auto tried = gl::contextApisToTry();
    EXPECT_EQ(std::vector<ContextApi>(tried.begin(), tried.end()), c.tried) << c.text;
  }
  // Starts as Core, which neither text names, so a failed parse that wrote to its output would
  // show. "Modern" fails because names are matched with their case.
  gl::RendererChoice untouched = gl::RendererChoice::Core;
  EXPECT_FALSE(gl::parseRendererChoice("Modern", untouched));
  EXPECT_FALSE(gl::parseRendererChoice("", untouched));
  EXPECT_EQ(untouched, gl::RendererChoice::Core);
  gl::chooseRenderer(before);
}

// Each kind of context in one process: its facts, the entry points loaded for its kind, and
// the entry points of the test context loaded again when it is current once more.
TEST(HeadlessContextTest, EveryKindInOneProcess) {
  struct Case {
    gl::ContextApi api;
    const char* inVersion;  // asked for 3.3 core or ES 3.0, the driver may give later ones
  };
  // Compatibility comes last so that it follows contexts for which glBindVertexArray was loaded;
  // finding it null then shows the pointer was cleared, not merely never set.
  const Case cases[] = {{gl::ContextApi::Core, "Core Profile"},
                        {gl::ContextApi::Es, "OpenGL ES 3."},
                        {gl::ContextApi::Compatibility, "Compatibility Profile"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(gl::contextApiName(c.api));
    std::string error;
    auto context = makeHeadlessContext(64, 32, c.api, error);
    ASSERT_NE(context, nullptr) << error;
    EXPECT_EQ(context->api(), c.api);
    EXPECT_EQ(gl::currentContext().api, c.api);
    EXPECT_EQ(gl::queryContextApi(), c.api);
    // Offscreen multisampling is core on core and ES contexts.
    if (c.api != gl::ContextApi::Compatibility) {
      EXPECT_TRUE(gl::multisampleTargets());
      EXPECT_NE(gl::glBindVertexArray, nullptr);
    } else {
      EXPECT_EQ(gl::glBindVertexArray, nullptr);
    }
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Building a std::string from a null pointer is undefined, so the test stops here if the
    // driver gives no version.
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find(c.inVersion), std::string::npos) << version;
    // Clearing and reading back work through the entry points of the kind.
    GLuint framebuffer = 0;
    gl::glGenFramebuffers(1, &framebuffer);
    EXPECT_NE(framebuffer, 0u);
    gl::glDeleteFramebuffers(1, &framebuffer);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(test::readPixel(3, 3), rgba(0, 255, 0, 255));
  }
  ASSERT_TRUE(test::useGlTestContext());
  EXPECT_EQ(gl::currentContext().api, gl::ContextApi::Compatibility);
  EXPECT_EQ(gl::glBindVertexArray, nullptr);
  EXPECT_TRUE(gl::hasExtension("GL_EXT_framebuffer_object"));
}

// A copy would leave two holders of one name, each deleting it.
static_assert(!std::is_copy_constructible_v<gl::Texture> &&
              !std::is_copy_assignable_v<gl::Texture>);
static_assert(std::is_nothrow_move_constructible_v<gl::Framebuffer>);

// An object's name lives exactly as long as the value that holds it, wherever it is moved.
TEST(GlObjectTest, TheNameGoesWithItsLastHolder) {
  ASSERT_TRUE(test::useGlTestContext());
  GLuint first = 0;
  GLuint second = 0;
  {
    gl::Texture a = gl::Texture::generate();
    first = a.name();
    glBindTexture(GL_TEXTURE_2D, first);  // a texture exists once bound
    ASSERT_TRUE(glIsTexture(first));
    gl::Texture b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.name(), first);
    gl::Texture c = gl::Texture::generate();
    second = c.name();
    // A generated name is no texture until it is bound. Without this bind glIsTexture(second)
    // would be false from the start, and the check after the move would prove nothing about
    // deletion.
    glBindTexture(GL_TEXTURE_2D, second);
    glBindTexture(GL_TEXTURE_2D, 0);
    c = std::move(b);  // c's own texture goes, b's moves in
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_EQ(c.name(), first);
  }
  // The name passed from a to b to c, so it is the end of c's scope that deletes it.
  EXPECT_FALSE(glIsTexture(first));

  gl::Framebuffer framebuffer = gl::Framebuffer::generate();
  const GLuint name = framebuffer.name();
  // Binding once creates the framebuffer object behind the name, as with the textures above, so
  // that the later false from glIsFramebuffer means it was deleted.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, name);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ASSERT_TRUE(gl::glIsFramebuffer(name));
  // reset() deletes the object before the holder's scope ends and leaves the holder empty, which
  // is why the name was copied out beforehand.
  framebuffer.reset();
  EXPECT_FALSE(framebuffer);
  EXPECT_FALSE(gl::glIsFramebuffer(name));
}

}  // namespace
}  // namespace halvik
