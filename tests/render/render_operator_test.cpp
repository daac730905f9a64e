/*
 * Tests how a render operator draws its result and finds its size, how the render classes are
 * registered, and what a failing shader and the GL report print. Drawing is checked by reading
 * pixels back from the test context. Registration is one parameterised test that fills a fresh
 * registry and compares it with a row of a table. The shader tests take a working effect, replace
 * only its class name and source, and capture stderr around compute to see what is reported.
 */
#include "render/render_operator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/operator_registry.h"
#include "graph/value_operators.h"
#include "render/color_effects.h"
#include "render/diagnostics.h"
#include "render/registration.h"
#include "render_fixtures.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using test::colorNear;

// The smallest concrete operator: it supplies a type id and leaves the rest to RenderOperator, so
// the tests see the base class's own behaviour.
class Bare : public RenderOperator {
 public:
  int32_t typeId() const override { return 9004; }
};

TEST(RenderOperatorTest, RenderWithoutTargetDrawsTheCurrentColourBlended) {
  ASSERT_TRUE(test::useGlTestContext());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  // Over the opaque black just cleared, red becomes 1 x 0.5 + 0 x 0.5, about 128 of 255.
  glColor4f(1, 0, 0, 0.5f);
  glBindTexture(GL_TEXTURE_2D, 0);
  Bare op;
  op.render(FrameContext{});
  // The current colour is context state too: white, GL's initial value, keeps later draws
  // untinted.
  glColor4f(1, 1, 1, 1);
  // Alpha is blended as well: 0.5 x 0.5 + 1 x 0.5.
  EXPECT_TRUE(colorNear(test::readPixel(100, 100), Color{128, 0, 0, 191}, 1));
  // Starts at -1 so that a query that writes nothing can't pass for the expected 0.
  GLint texture = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  EXPECT_EQ(texture, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));  // attributes restored
}

TEST(RenderOperatorTest, RenderDrawsTheOutputTextureOverTheViewport) {
  ASSERT_TRUE(test::useGlTestContext());
  // Bottom half green, top half blue: the texture is shown upright.
  test::TextureSource source(test::makeImage(2, 2, [](int32_t, int32_t y) {
    return y == 0 ? Color{0, 255, 0, 255} : Color{0, 0, 255, 255};
  }));
  glViewport(0, 0, 128, 128);
  source.render(FrameContext{});
  // Each texel covers 64 pixels, with centres at 32 and 96. Linear filtering mixes rows only
  // between those, so y = 10 and y = 120 fall in the clamped ends and give exact colours.
  EXPECT_EQ(test::readPixel(10, 10), (Color{0, 255, 0, 255}));
  EXPECT_EQ(test::readPixel(100, 120), (Color{0, 0, 255, 255}));
  test::useGlTestContext();
}

TEST(RenderOperatorTest, OutputSizeFollowsTheFirstInputOrOwnSize) {
  Bare leaf;
  EXPECT_EQ(leaf.outputSize().x, 0);
  leaf.size = {12, 34};
  Bare chained;
  chained.connectInput(&leaf);
  EXPECT_EQ(chained.outputSize().x, 12);
  EXPECT_EQ(chained.outputSize().y, 34);

  FloatOperator notARenderOperator;
  Bare wrong;
  // Its own size is set to show that it is no fallback once an input is connected: an input that
  // is not a render operator gives 0 x 0.
  wrong.size = {5, 5};
  wrong.connectInput(&notARenderOperator);
  EXPECT_EQ(wrong.outputSize().x, 0);
  EXPECT_EQ(wrong.outputSize().y, 0);
}

// ---- Registration: type ids and parameter names in stream order ----

struct ClassCase {
  const char* name;
  int32_t typeId;
  // The whole list is compared in order, so a missing, extra or moved parameter fails.
  std::vector<std::string> parameters;
};

class RenderRegistrationTest : public testing::TestWithParam<ClassCase> {};

TEST_P(RenderRegistrationTest, ClassIsRegisteredWithItsParametersInStreamOrder) {
  OperatorRegistry registry;
  registerRenderOperators(registry);
  const ClassCase& c = GetParam();
  const OperatorClass* found = registry.find(c.typeId);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->className, c.name);
  auto op = registry.create(c.typeId);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->typeId(), c.typeId);
  EXPECT_TRUE(op->isRenderable());
  std::vector<std::string> names;
  // The cast is unchecked and relies on every parameter of these classes being a ValueOperator.
  for (Operator* p : op->parameters()) names.push_back(static_cast<ValueOperator*>(p)->name());
  EXPECT_EQ(names, c.parameters);
}

const ClassCase kClassCases[] = {
    {"BitmapToRender", 70, {"textureFilter", "buildMipmaps", "mipmapFilter"}},
    {"ChannelMixer", 71, {"mulR", "mulG", "mulB", "mulA", "add"}},
    {"fxContrast", 75, {"factor", "offset"}},
    {"DepthOfField", 76, {"focusDistance", "focusRange", "nearFar"}},
    {"fxDetectEdgesSobel", 77, {"intensity", "radius"}},
    {"fxPS2Blur", 81, {"glowFactor", "stepDivisor"}},
    {"fxDisplace2D", 82, {"distance", "angle", "auxiliary", "clampInputs"}},
    {"fxDistortRGB", 83, {"samplePositions", "channelScales"}},
    {"Layer2D",
     87,
     {"layerPosition", "pivot", "scale", "rotation", "alpha", "sourceBlend", "destinationBlend"}},
    {"RenderTarget", 88, {"mode", "targetWidth", "targetHeight", "sampleCount", "linearTextures"}},
    {"fxResize", 89, {"resizeWidth", "resizeHeight"}},
    {"SceneToRender", 90, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenderRegistrationTest, testing::ValuesIn(kClassCases),
                         test::CaseName());

// ---- Shader failures ----

class BrokenEffect : public fxContrast {
 protected:
  const char* className() const override { return "BrokenEffect"; }
  // The span owns nothing: it views a static array, which outlives the call.
  std::span<const char* const> shaderLines() const override { return kLines; }
  static constexpr const char* kLines[] = {"void main() { gl_FragColor = undefinedThing; }"};
};

TEST(ShaderFailureTest, FallsBackToACopyAndReportsOnceWhenVerbose) {
  ASSERT_TRUE(test::useGlTestContext());
  test::TextureSource source(test::uniformImage(8, 8, Color{30, 60, 90, 255}));
  // A verbose project reports a class's failure once, however many of its operators fail.
  ProjectWorld world;
  world.verbose = true;
  testing::internal::CaptureStderr();
  BrokenEffect a;
  a.setWorld(&world);
  a.factor.setValue({0, 0, 0, 0});  // would be black if the shader ran
  a.connectInput(&source);
  // One operator computes twice and a second of the same class once, so neither a repeat nor a new
  // instance may add a report.
  a.compute();
  a.compute();
  BrokenEffect b;
  b.setWorld(&world);
  b.connectInput(&source);
  b.compute();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(colorNear(test::readTexture(a.outputTexture()).at(4, 4), Color{30, 60, 90, 255}));
  EXPECT_NE(err.find("BrokenEffect"), std::string::npos) << err;
  EXPECT_NE(err.find("undefinedThing"), std::string::npos) << err;
  // First and last occurrence coincide when the name appears once. They would also be equal, both
  // npos, if it were absent, which the first search rules out.
  EXPECT_EQ(err.find("BrokenEffect"), err.rfind("BrokenEffect")) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

TEST(ShaderFailureTest, QuietWhenNotVerbose) {
  ASSERT_TRUE(test::useGlTestContext());
  test::TextureSource source(test::uniformImage(8, 8, Color{30, 60, 90, 255}));
  testing::internal::CaptureStderr();
  // A class name of its own keeps this apart from BrokenEffect, whose failure may have been
  // reported already: silence must come from having no verbose world, not from the once-per-class
  // rule.
  class OtherBroken : public BrokenEffect {
    const char* className() const override { return "OtherBroken"; }
  } effect;
  effect.connectInput(&source);
  effect.compute();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DiagnosticsTest, ReportsRendererVersionAndMultisampleSupport) {
  ASSERT_TRUE(test::useGlTestContext());
  char buffer[1024] = {};
  // One byte less than the buffer is offered, so the last zero stays and the text is terminated
  // even if the report fills the stream.
  FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
  ASSERT_NE(out, nullptr);
  reportGlInfo(out);
  // Closing flushes the stream; before that the buffer may still lack the text.
  std::fclose(out);
  const std::string text = buffer;
  EXPECT_NE(text.find("GL renderer: "), std::string::npos) << text;
  EXPECT_NE(text.find("GL version: "), std::string::npos) << text;
  EXPECT_NE(text.find("multisampled offscreen targets: "), std::string::npos) << text;
  EXPECT_NE(text.find("render: compatibility context, fixed-function path"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace halvik
