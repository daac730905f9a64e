// The format documentation stays true: the committed class reference is what the catalogue
// generates, and every YAML example in the format guide compiles.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "project/operator_catalog.h"
#include "project/project_text.h"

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
