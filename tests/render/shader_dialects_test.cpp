// The engine's and the authors' shaders build on every kind of context the player may run
// on (compatibility, 3.3 core, ES 3.0), and a broken one is placed at the same line there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gl_context.h"
#include "platform/headless_context.h"
#include "render/shader_effects.h"
#include "scene/surface_materials.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

struct DialectCase {
  const char* name;
  gl::ContextApi api;
  GlslDialect dialect;
};

class ShaderDialectTest : public testing::TestWithParam<DialectCase> {
 protected:
  // The test makes a context of its own current and then destroys it. TearDown also runs after a
  // failed ASSERT, so the next test finds the usual context either way.
  void TearDown() override { ASSERT_TRUE(test::useGlTestContext()); }
};

TEST_P(ShaderDialectTest, EveryProgramBuildsAndErrorsKeepTheirLine) {
  const DialectCase& c = GetParam();
  std::string error;
  auto context = makeHeadlessContext(32, 32, c.api, error);
  ASSERT_NE(context, nullptr) << error;
  EXPECT_EQ(currentGlslDialect(), c.dialect) << dialectName(currentGlslDialect());
  {
    // The operators live in an inner block so that they are destroyed while the context that holds
    // their GL objects still exists.
    fxShader effect;
    LitMaterial lit;
    ShaderMaterial material;
    // The list type is spelled out because three pointers to different classes give no common type
    // to deduce.
    for (Operator* op : std::initializer_list<Operator*>{&effect, &lit, &material}) {
      PrepareError failure;
      EXPECT_TRUE(op->prepareForDrawing(failure))
          << op->operatorClass()->className << ": " << failure.line << ":" << failure.column << ": "
          << failure.message;
    }
    fxShader broken;
    // The undeclared name stands on the third line of this text, and 3 is expected in each
    // dialect, whatever the engine puts before the source.
    broken.source = "void main() {\n  fragColor = vec4(1.0);\n  fragColor.x = nothing;\n}\n";
    PrepareError failure;
    ASSERT_FALSE(broken.prepareForDrawing(failure));
    EXPECT_EQ(failure.line, 3) << failure.message;
  }
  context.reset();
}

const DialectCase kDialects[] = {
    {"Compatibility", gl::ContextApi::Compatibility, GlslDialect::Compatibility120},
    {"Core", gl::ContextApi::Core, GlslDialect::Core330},
    {"Es", gl::ContextApi::Es, GlslDialect::Es300},
};

INSTANTIATE_TEST_SUITE_P(Contexts, ShaderDialectTest, testing::ValuesIn(kDialects),
                         test::CaseName());

}  // namespace
}  // namespace halvik
