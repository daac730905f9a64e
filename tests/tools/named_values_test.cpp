// Names for enumerated parameters: the text format takes a class description's names and
// still takes numbers, the decompiler writes names, every named value of every class comes
// back as the same bytes, and a value without a name is a warning that lists the names.
#include <gtest/gtest.h>

#include "graph/stream_reader.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

// The Int value of parameter of the first main-graph operator, compiled from text.
std::optional<int32_t> compiledValue(const std::string& text, const char* parameter,
                                     std::string* error = nullptr) {
  const CompiledProject compiled = compileProjectText(text, "names.yaml", operatorCatalog());
  // Copied before the early return, so that a caller gets the message of a failed compile as well.
  if (error != nullptr) *error = compiled.error;
  if (compiled.document == nullptr) return std::nullopt;
  // Nodes are numbered from 1 here, so node(1) is the first operator in the text.
  for (const PayloadItem& item : compiled.document->main.node(1).payload) {
    // The constant is kept as unsigned bits; the cast brings back the sign, so 0xFFFFFFFF reads as
    // -1. Comparing through std::string compares the characters of the names, not their addresses.
    if (std::string(item.name) == parameter) return int32_t(item.value.constant[0]);
  }
  // A missing parameter gives the same result as a failed compile; the error text tells the two
  // apart.
  return std::nullopt;
}

struct NameCase {
  const char* name;
  const char* className;
  const char* parameter;
  // Put into the YAML as it stands, so it can be a name or a number.
  const char* written;
  int32_t stored;
};

// Two rows write a number instead of a name: 768 is 0x0300 and has to arrive as that value, and 99
// lies outside the named values of blendFunction and is kept. The row with -1 covers the trip of a
// negative value through the unsigned constant.
const NameCase kNames[] = {
    {"MaterialSourceBlend", "Material", "blendSource", "one", 1},
    {"MaterialDestinationBlend", "Material", "blendDestination", "oneMinusSrcAlpha", 0x0303},
    {"LayerBlendByNumberStillTaken", "Layer2D", "sourceBlend", "768", 0x0300},
    {"TextureFilter", "BitmapToRender", "textureFilter", "nearest", 0x2600},
    {"MipmapFilter", "BitmapToRender", "mipmapFilter", "linearMipmapLinear", 0x2703},
    {"MergeFunction", "Merge", "blendFunction", "difference", 13},
    {"MergeAlphaRule", "Merge", "alphaRule", "redMask", 6},
    {"GradientMode", "Gradient", "mode", "mirroredRepeat", 3},
    {"RadialMode", "Radial", "mode", "ring", 1},
    {"ShapeKind", "Instancer", "shapeKind", "box", 1},
    {"RenderTargetMode", "RenderTarget", "mode", "offscreen", 1},
    {"DepthFunction", "ZBuffer", "depthFunction", "lequal", 0x0203},
    {"FogMode", "Fog", "fogMode", "exp2", 0x0801},
    {"TextureGeneration", "TextureMap", "modeS", "sphereMap", 0x2402},
    {"NegativeNamedValue", "Text", "renderingHint", "systemDefault", -1},
    {"OutOfRangeNumberKeptAsGiven", "Merge", "blendFunction", "99", 99},
};

class NamedParameterValue : public testing::TestWithParam<NameCase> {};

TEST_P(NamedParameterValue, CompilesToItsNumberAndDecompilesToItsName) {
  const NameCase& c = GetParam();
  // For the MergeFunction row this gives "main:\n  - Merge: {blendFunction: difference}\n".
  const std::string text =
      std::string("main:\n  - ") + c.className + ": {" + c.parameter + ": " + c.written + "}\n";
  std::string error;
  EXPECT_EQ(compiledValue(text, c.parameter, &error), c.stored) << error;
  // Compiled a second time because compiledValue returns just the number, while the steps below
  // need the document and its bytes.
  const CompiledProject compiled = compileProjectText(text, "names.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  const std::string decompiled = decompileProject(*compiled.document, operatorCatalog());
  const OperatorClass* description = operatorCatalog().find(std::string_view(c.className));
  ASSERT_NE(description, nullptr);
  // The index f is needed, not just the field: payloadFields and defaultPayload run in parallel,
  // so the same f finds the default value below.
  for (size_t f = 0; f < description->payloadFields.size(); ++f) {
    const PayloadField& field = description->payloadFields[f];
    if (std::string(field.name) != c.parameter) continue;
    // Null for a value without a name. The text is then expected to hold the number, as in
    // "blendFunction: 99".
    const char* name = nameOfValue(field.names, c.stored);
    const std::string expected =
        std::string(c.parameter) + ": " + (name != nullptr ? name : std::to_string(c.stored));
    if (uint32_t(c.stored) != defaultPayload(*description)[f].value.constant[0]) {
      EXPECT_NE(decompiled.find(expected), std::string::npos) << decompiled;
    }
  }
  const CompiledProject again = compileProjectText(decompiled, "again.yaml", operatorCatalog());
  EXPECT_TRUE(again.bytes == compiled.bytes) << decompiled;
}

INSTANTIATE_TEST_SUITE_P(Names, NamedParameterValue, testing::ValuesIn(kNames), test::CaseName());

// Every name of every enumerated parameter of every class: the decompiled text says the name
// and compiles back to the same stream.
TEST(NamedValues, EveryNamedValueOfEveryClassRoundTrips) {
  // Counts the values tried. With an empty catalog or no names the loops would do nothing and the
  // test would pass without checking anything.
  int checked = 0;
  for (const OperatorClass& c : operatorCatalog().classes()) {
    for (size_t f = 0; f < c.payloadFields.size(); ++f) {
      for (const halvik::NamedValue& named : c.payloadFields[f].names) {
        // The loops share the same checks, so this adds the class, parameter and value name to a
        // failure's message.
        SCOPED_TRACE(std::string(c.className) + "." + c.payloadFields[f].name + " " + named.name);
        StreamDocument doc;
        const int32_t node = doc.main.addNode(c.typeId);
        // Starts from the class's defaults and changes one field, so a difference in the bytes can
        // be put down to that field.
        doc.main.node(node).payload = defaultPayload(c);
        doc.main.node(node).payload[f].value.constant[0] = uint32_t(named.value);
        finishStreamLength(doc);
        const std::vector<uint8_t> bytes = writeStreamDocument(doc);
        const std::string text = decompileProject(doc, operatorCatalog());
        const bool isDefault = defaultPayload(c)[f].value.constant[0] == uint32_t(named.value);
        if (!isDefault) {
          EXPECT_NE(text.find(std::string(c.payloadFields[f].name) + ": " + named.name),
                    std::string::npos)
              << text;
        }
        const CompiledProject compiled = compileProjectText(text, "all.yaml", operatorCatalog());
        // The reference bytes were written straight from the document and not compiled from text,
        // so an error in the compiler cannot cancel out on both sides.
        EXPECT_TRUE(compiled.bytes == bytes) << compiled.error << "\n" << text;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(NamedValues, AnUnknownNameIsAnErrorListingTheNames) {
  std::string error;
  EXPECT_EQ(compiledValue("main:\n  - Material: {blendSource: srcAlfa}\n", "blendSource", &error),
            std::nullopt);
  // Checks the start of the message: the value's place and the first three names. The rest of the
  // list is left open, and the check below covers the end of the message.
  EXPECT_EQ(error.rfind("names.yaml:2:29: expected one of zero (0), one (1), srcColor (768)", 0),
            0u)
      << error;
  EXPECT_NE(error.find("for 'blendSource', found 'srcAlfa'"), std::string::npos) << error;
}

// The warnings are read from the tool's standard error, so the project has to be a real file; the
// scratch folder holds it.
class NamedValueWarning : public test::ScratchFolder {};

TEST_F(NamedValueWarning, AValueWithoutANameWarnsWithItsPlaceAndTheNames) {
  const std::string project = write("merge.yaml",
                                    "main:\n"
                                    "  - Merge:\n"
                                    "      label: mix\n"
                                    "      blendFunction: 99\n");
  const test::ToolRun validated = test::runHalvikTool({"validate", project});
  EXPECT_EQ(validated.exitCode, 0) << validated.err;
  EXPECT_EQ(validated.err, project +
                               ":4:22: warning: main operator 1 'mix' (Merge): 'blendFunction' "
                               "is 99, which is none of normal (0), multiply (1), screen (2), "
                               "overlay (3), dodge (4), add (5), subtract (6), and (7), or (8), "
                               "xor (9), modulo (10), minimum (11), maximum (12), difference "
                               "(13), compare (14)\n");
  // The value is kept as given.
  const test::ToolRun compiled = test::runHalvikTool({"compile", project, "-o", path("m.bin")});
  EXPECT_EQ(compiled.exitCode, 0);
  // Both verbs have to give the same warning, word for word, and neither lets it change the exit
  // code.
  EXPECT_EQ(compiled.err, validated.err);
}

}  // namespace
}  // namespace halvik
