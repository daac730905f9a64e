// The format documentation stays true: the committed class reference is what the catalogue
// generates, and every YAML example in the format guide compiles. An example whose first line
// is "# file: NAME" is a file that other examples include; every such file is included by
// some example.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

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

TEST(FormatDocs, EveryYamlExampleCompiles) {
  const std::string guide = readDoc("project-format.md");
  std::map<std::string, std::string> files;
  std::vector<std::string> examples;
  for (size_t at = guide.find("```yaml\n"); at != std::string::npos;
       at = guide.find("```yaml\n", at)) {
    at += 8;
    const size_t end = guide.find("```", at);
    ASSERT_NE(end, std::string::npos);
    const std::string example = guide.substr(at, end - at);
    static const std::string kFile = "# file: ";
    if (example.rfind(kFile, 0) == 0) {
      files[example.substr(kFile.size(), example.find('\n') - kFile.size())] = example;
    } else {
      examples.push_back(example);
    }
    at = end + 3;
  }
  EXPECT_GT(examples.size(), 0u);
  ProjectTextOptions options;
  options.readFile = test::readFrom(files);
  std::set<std::string> included;
  for (size_t i = 0; i < examples.size(); ++i) {
    // The raw block is a fragment of an unusual stream; it compiles on its own too.
    const CompiledProject compiled = compileProjectText(
        examples[i], "example " + std::to_string(i + 1), operatorCatalog(), options);
    EXPECT_NE(compiled.document, nullptr) << compiled.error << "\n" << examples[i];
    included.insert(compiled.sourceFiles.begin(), compiled.sourceFiles.end());
  }
  for (const auto& [name, text] : files) {
    EXPECT_TRUE(included.count(name)) << name << " is included by no example";
  }
}

}  // namespace
}  // namespace halvik
