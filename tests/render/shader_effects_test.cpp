#include "render/shader_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "render_fixtures.h"
#include "shading/glsl_program.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

using test::colorNear;
using test::Image;
using test::makeImage;
using test::TextureSource;

Color varied(int32_t x, int32_t y) {
  return Color{uint8_t(x * 30), uint8_t(y * 30), uint8_t(200 - x * 20), 255};
}

// ---- What the author's shader draws: a table of source, setup and expected pixel ----

struct DrawCase {
  const char* name;
  const char* source;
  std::function<void(fxShader&)> setup;  // may be null
  bool withInput;                        // an 8x8 varied() image as input 0
  std::function<Color(int32_t, int32_t)> expected;
};

class ShaderDrawTest : public testing::TestWithParam<DrawCase> {};

TEST_P(ShaderDrawTest, DrawsWhatTheSourceSays) {
  ASSERT_TRUE(test::useGlTestContext());
  const DrawCase& c = GetParam();
  TextureSource source(makeImage(8, 8, varied));
  fxShader effect;
  effect.source = c.source;
  if (!c.withInput) effect.targetSize.setValue({8, 8});
  if (c.setup) c.setup(effect);
  if (c.withInput) effect.connectInput(&source);
  PrepareError error;
  ASSERT_TRUE(effect.prepareForDrawing(error))
      << error.line << ":" << error.column << ": " << error.message;
  effect.compute();

  ASSERT_NE(effect.outputTexture(), 0u);
  const Image out = test::readTexture(effect.outputTexture());
  ASSERT_EQ(out.width, 8);
  ASSERT_EQ(out.height, 8);
  EXPECT_EQ(effect.outputSize().x, 8);
  EXPECT_EQ(effect.outputSize().y, 8);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      EXPECT_TRUE(colorNear(out.at(x, y), c.expected(x, y), 2)) << "at " << x << ", " << y;
    }
  }
}

const DrawCase kDrawCases[] = {
    {"DefaultSourceCopiesItsInput", fxShader::kDefaultSource, nullptr, true, varied},
    {"SwapsRedAndBlueOfItsInput",
     "void main() {\n  vec4 c = texture(input0, uv);\n  fragColor = vec4(c.b, c.g, c.r, 1.0);\n}\n",
     nullptr, true,
     [](int32_t x, int32_t y) {
       const Color v = varied(x, y);
       return Color{v.b, v.g, v.r, 255};
     }},
    {"ReadsItsParametersAndColours",
     "void main() {\n  fragColor = vec4(param0, param3, vector1.z, 1.0) + colour0 * 0.0 +\n"
     "    vec4(0.0, 0.0, 0.0, colour1.a - 1.0);\n}\n",
     [](fxShader& e) {
       e.param0.setValue(0.5f);
       e.param3.setValue(0.25f);
       e.vector1.setValue({0, 0, 1, 0});
       e.colour1.setValue(rgba(0, 0, 0, 255));
     },
     false,
     [](int32_t, int32_t) {
       return Color{128, 64, 255, 255};
     }},
    {"FullFramePassKnowsItsResolutionAndUv",
     // Left half red, right half green, by the pixel's centre: resolution and uv agree.
     "void main() {\n  float x = uv.x * resolution.x;\n"
     "  fragColor = x < 4.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n",
     nullptr, false,
     [](int32_t x, int32_t) {
       return x < 4 ? Color{255, 0, 0, 255} : Color{0, 255, 0, 255};
     }},
    {"InputSizeIsInPixels",
     "void main() {\n  fragColor = vec4(inputSize0 / 16.0, inputSize1.x, 1.0);\n}\n", nullptr, true,
     [](int32_t, int32_t) {
       return Color{128, 128, 0, 255};
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShaderDrawTest, testing::ValuesIn(kDrawCases), test::CaseName());

// A source that does not compile: the error is the driver's, at the line and column of the
// author's text (not of the prelude before it), and computing draws nothing.
TEST(ShaderError, NamesTheLineAndColumnOfTheAuthorsText) {
  ASSERT_TRUE(test::useGlTestContext());
  fxShader effect;
  effect.targetSize.setValue({4, 4});
  effect.source =
      "void main() {\n  vec4 c = vec4(1.0);\n    vec4 k = missing;\n  fragColor = c;\n}\n";
  PrepareError error;
  ASSERT_FALSE(effect.prepareForDrawing(error));
  EXPECT_EQ(error.payloadItem, fxShader::kSourceItem);
  EXPECT_EQ(error.line, 3);
  // Drivers that give a column point at the unknown name (Mesa does).
  if (error.column != 0) {
    EXPECT_EQ(error.column, 14);
  }
  EXPECT_NE(error.message.find("missing"), std::string::npos) << error.message;
  effect.compute();
  EXPECT_EQ(effect.outputTexture(), 0u);
}

// ---- Reading the drivers' logs ----

struct LogCase {
  const char* name;
  const char* log;
  int32_t line, column;
  const char* message;
  size_t count;
};

class ShaderLogTest : public testing::TestWithParam<LogCase> {};

TEST_P(ShaderLogTest, FindsThePlaceAndTheMessage) {
  const LogCase& c = GetParam();
  const std::vector<ShaderDiagnostic> read = parseShaderLog(c.log);
  ASSERT_EQ(read.size(), c.count);
  EXPECT_EQ(read[0].line, c.line);
  EXPECT_EQ(read[0].column, c.column);
  EXPECT_EQ(read[0].message, c.message);
}

const LogCase kLogCases[] = {
    {"MesaWithAColumn", "0:12(7): error: `x' undeclared\n", 12, 7, "error: `x' undeclared", 1},
    {"MesaWithoutAColumn", "0:3: error: syntax error\n", 3, 0, "error: syntax error", 1},
    {"NumberInParentheses", "0(12) : error C1008: undefined variable \"x\"\n", 12, 0,
     "error C1008: undefined variable \"x\"", 1},
    {"CapitalisedLead", "ERROR: 0:5: 'x' : undeclared identifier\n", 5, 0,
     "error: 'x' : undeclared identifier", 1},
    {"WarningsGoWhenThereAreErrors",
     "0:1(1): warning: unused\n0:2(3): error: bad\n0:4(1): error: worse\n", 2, 3, "error: bad", 2},
    {"WarningsStayWhenAlone", "0:1(1): warning: unused\n", 1, 1, "warning: unused", 1},
    {"AnyOtherLineIsAMessageWithoutAPlace", "link failed: too many varyings\n", 0, 0,
     "link failed: too many varyings", 1},
};

INSTANTIATE_TEST_SUITE_P(Logs, ShaderLogTest, testing::ValuesIn(kLogCases), test::CaseName());

// Mesa's columns count each run of spaces as one: the column in the text as written.
TEST(ShaderLog, ColumnsOverCollapsedSpacesFindTheWrittenColumn) {
  const std::string_view text = "void main() {\n    vec4  k =\tmissing;\n}\n";
  EXPECT_EQ(columnInText(text, 2, 11), 15);  // "missing" after 4 spaces, 2 spaces, a tab
  EXPECT_EQ(columnInText(text, 2, 2), 5);    // "vec4"
  EXPECT_EQ(columnInText(text, 1, 1), 1);
  EXPECT_EQ(columnInText(text, 9, 3), 3);  // no such line: as given
  // A macro of the prelude over "main" made it 6 longer (as "authorMain").
  const MacroGrowth grown[] = {{"main", 6}};
  EXPECT_EQ(columnInText("void main() { x; }", 1, 21, grown), 15);
  EXPECT_EQ(columnInText("void main() { x; }", 1, 8, grown), 6);      // inside the macro
  EXPECT_EQ(columnInText("void domain() { x; }", 1, 17, grown), 17);  // not a whole word
}

}  // namespace
}  // namespace halvik
