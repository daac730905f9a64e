// An author's shader as the tool draws it: the source inline or in a file of its own, and a
// source that does not compile reported at the place in the author's file.
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"
#include "support/png_file.h"
#include "support/program_run.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

// A project that lays one fxShader over the window; `shader` is its source entry, indented
// for the node's body.
std::string projectWith(const std::string& shader) {
  return "main:\n"
         "  - RenderTarget: {label: window}\n"
         "  - Layer2D:\n"
         "      label: picture\n"
         "      inputs:\n"
         "        - fxShader:\n"
         "            param0: 0.5\n" +
         shader +
         "tracks:\n"
         "  - [{operator: window, start: 0, end: 4}]\n"
         "  - [{operator: picture, start: 0, end: 4}]\n";
}

constexpr const char* kBrokenBody =
    "void main() {\n"
    "  vec2 p = uv - 0.5;\n"
    "  float d = length(p) - radius;\n"
    "  fragColor = vec4(d);\n"
    "}\n";

struct ErrorCase {
  const char* name;
  std::string shaderEntry;  // the source entry of the node
  bool ownFile;             // kBrokenBody goes into shader.frag
  std::string place;        // expected in the message, after the folder
};

// "radius" is line 3, column 25 of the body.
const ErrorCase kErrorCases[] = {
    {"LiteralBlock",
     "            source: |\n"
     "              void main() {\n"
     "                vec2 p = uv - 0.5;\n"
     "                float d = length(p) - radius;\n"
     "                fragColor = vec4(d);\n"
     "              }\n",
     false, "project.yaml:11:39: fxShader: "},
    {"FileOfItsOwn", "            sourceFile: shader.frag\n", true, "shader.frag:3:25: fxShader: "},
    {"QuotedOnOneLine", "            source: \"void main() { fragColor = vec4(radius); }\"\n",
     false, "project.yaml:8:53: fxShader: "},
};

class ShaderSourceError : public test::ScratchFolder,
                          public testing::WithParamInterface<ErrorCase> {};

TEST_P(ShaderSourceError, IsReportedAtItsPlaceInTheAuthorsFile) {
  const ErrorCase& c = GetParam();
  if (c.ownFile) write("shader.frag", kBrokenBody);
  const std::string project = write("project.yaml", projectWith(c.shaderEntry));
  const std::string frame = path("frame.png");
  // The frame is drawn in the tool's own process, whose messages go to its stderr.
  const test::ProcessResult run = test::runProgram(
      {HALVIK_TOOL_PATH, "frame", project, "--time", "1", "--size", "32x24", "-o", frame}, {},
      dir_);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find(c.place), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("radius"), std::string::npos) << run.err;
  EXPECT_TRUE(test::readPng(frame).rgba.empty()) << "no frame is written";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderSourceError, testing::ValuesIn(kErrorCases),
                         test::CaseName());

class ShaderSourceFile : public test::ScratchFolder {};

// A material's shader is placed as an effect's is.
TEST_F(ShaderSourceFile, OfAMaterialIsReportedAtItsPlaceToo) {
  const std::string project = write("project.yaml",
                                    "main:\n"
                                    "  - RenderTarget: {label: window}\n"
                                    "  - SceneToRender:\n"
                                    "      label: draw\n"
                                    "      inputs:\n"
                                    "        - Camera:\n"
                                    "            inputs:\n"
                                    "              - ShaderMaterial:\n"
                                    "                  source: |\n"
                                    "                    void main() {\n"
                                    "                      fragColor = meshColour * shade;\n"
                                    "                    }\n"
                                    "                  inputs: [MeshToScene: {inputs: [Cube]}]\n"
                                    "tracks:\n"
                                    "  - [{operator: window, start: 0, end: 4}]\n"
                                    "  - [{operator: draw, start: 0, end: 4}]\n");
  const test::ProcessResult run = test::runProgram(
      {HALVIK_TOOL_PATH, "frame", project, "--time", "1", "--size", "32x24", "-o", path("f.png")},
      {}, dir_);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("project.yaml:11:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ShaderMaterial: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("shade"), std::string::npos) << run.err;
}

// The same body drawn from a file as inline: a disc of colour0 (white) on black.
TEST_F(ShaderSourceFile, DrawsAsTheInlineSourceDoes) {
  const std::string body =
      "void main() {\n"
      "  float d = length(uv - 0.5) - param0 * 0.5;\n"
      "  fragColor = d < 0.0 ? colour0 : vec4(0.0, 0.0, 0.0, 1.0);\n"
      "}\n";
  write("disc.frag", body);
  std::string inlined = "            source: |\n";
  for (size_t at = 0; at < body.size();) {
    const size_t end = body.find('\n', at);
    inlined += "              " + body.substr(at, end - at + 1);
    at = end + 1;
  }
  std::vector<uint8_t> pictures[2];
  const std::string entries[2] = {inlined, "            sourceFile: disc.frag\n"};
  for (int i = 0; i < 2; ++i) {
    const std::string project = write("p" + std::to_string(i) + ".yaml", projectWith(entries[i]));
    const std::string frame = path("f" + std::to_string(i) + ".png");
    const test::ToolRun run =
        test::runHalvikTool({"frame", project, "--time", "1", "--size", "32x24", "-o", frame});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    pictures[i] = test::readPng(frame).rgba;
    ASSERT_EQ(pictures[i].size(), 32u * 24u * 4u);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  const auto pixel = [&](int x, int y) { return &pictures[0][(size_t(y) * 32 + size_t(x)) * 4]; };
  EXPECT_EQ(pixel(16, 12)[0], 255);  // the centre is inside the disc
  EXPECT_EQ(pixel(0, 0)[0], 0);      // a corner is not
}

// A file that is not there is an error of the project, at the key that names it.
TEST_F(ShaderSourceFile, ThatIsMissingIsAnErrorAtItsKey) {
  const std::string project =
      write("project.yaml", projectWith("            sourceFile: nowhere.frag\n"));
  const test::ToolRun run = test::runHalvikTool({"validate", project});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("project.yaml:8:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nowhere.frag"), std::string::npos) << run.err;
}

// Giving the text twice is refused rather than one silently winning.
TEST_F(ShaderSourceFile, AndInlineSourceTogetherAreRefused) {
  write("disc.frag", "void main() { fragColor = vec4(1.0); }\n");
  const std::string project =
      write("project.yaml",
            projectWith("            sourceFile: disc.frag\n"
                        "            source: \"void main() { fragColor = vec4(0.0); }\"\n"));
  const test::ToolRun run = test::runHalvikTool({"validate", project});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("once"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace halvik
