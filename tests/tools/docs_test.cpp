// The format documentation stays true: the committed class reference is what the catalogue
// generates, every YAML example in the format guide compiles, validates without warnings,
// and every example with clips draws something.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

std::string readDoc(const char* name) {
  std::ifstream file(std::string(HALVIK_SOURCE_PATH) + "/docs/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(FormatDocs, ClassReferenceIsCurrent) {
  EXPECT_EQ(readDoc("operator-classes.md"), classReferenceMarkdown(operatorCatalog()))
      << "regenerate it: halvik-tool docs -o docs/operator-classes.md";
}

std::vector<std::string> yamlExamples(const std::string& guide) {
  std::vector<std::string> examples;
  for (size_t at = guide.find("```yaml\n"); at != std::string::npos;
       at = guide.find("```yaml\n", at)) {
    at += 8;
    const size_t end = guide.find("```", at);
    if (end == std::string::npos) break;
    examples.push_back(guide.substr(at, end - at));
    at = end + 3;
  }
  return examples;
}

// The distinct colours of a PNG file (empty when it cannot be read).
std::set<uint32_t> coloursOf(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(size_t(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  return std::set<uint32_t>(pixels.begin(), pixels.end());
}

class FormatDocsFrames : public test::ScratchFolder {};

TEST_F(FormatDocsFrames, ExamplesWithClipsValidateAndDrawSomething) {
  int drawn = 0;
  for (const std::string& example : yamlExamples(readDoc("project-format.md"))) {
    if (example.find("\ntracks:") == std::string::npos) continue;
    ++drawn;
    SCOPED_TRACE(example);
    const std::string project = write("example" + std::to_string(drawn) + ".yaml", example);
    const test::ToolRun validated = test::runHalvikTool({"validate", project});
    EXPECT_EQ(validated.exitCode, 0);
    EXPECT_EQ(validated.err, "");
    const std::string frame = path("frame" + std::to_string(drawn) + ".png");
    const test::ToolRun run =
        test::runHalvikTool({"frame", project, "--time", "3", "--size", "80x60", "-o", frame});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(coloursOf(frame).size(), 2u) << "the frame is one flat colour";
  }
  EXPECT_GE(drawn, 3);
}

TEST(FormatDocs, EveryYamlExampleCompiles) {
  const std::string guide = readDoc("project-format.md");
  int examples = 0;
  for (size_t at = guide.find("```yaml\n"); at != std::string::npos;
       at = guide.find("```yaml\n", at)) {
    at += 8;
    const size_t end = guide.find("```", at);
    ASSERT_NE(end, std::string::npos);
    const std::string example = guide.substr(at, end - at);
    ++examples;
    // The raw block is a fragment of an unusual stream; it compiles on its own too.
    const CompiledProject compiled =
        compileProjectText(example, "example " + std::to_string(examples), operatorCatalog());
    EXPECT_NE(compiled.document, nullptr) << compiled.error << "\n" << example;
    at = end + 3;
  }
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace halvik
