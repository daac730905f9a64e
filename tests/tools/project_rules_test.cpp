// One rule set: every project rule gives the same line from validate, compile and frame, an
// error stops all three, and a warning lets them go on (the loader and the watched player's
// overlay are checked against the same cases in tests/app).
#include <gtest/gtest.h>

#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "support/case_name.h"
#include "support/rule_cases.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

class ProjectRules : public test::ScratchFolder,
                     public testing::WithParamInterface<test::RuleCase> {};

TEST_P(ProjectRules, EveryReaderPrintsTheSameLine) {
  const test::RuleCase& c = GetParam();
  const std::string project = write("project.yaml", c.text);
  const std::string expected = test::ruleLine(c, project) + "\n";
  const int exitCode = c.error ? tool::kInvalidInput : tool::kOk;

  const ProjectFile read = readProjectFile(project, operatorCatalog(), true);
  EXPECT_EQ(read.document == nullptr, c.error);
  const std::vector<std::string> lines = c.error ? read.errors : read.warnings;
  EXPECT_EQ(lines, std::vector<std::string>{test::ruleLine(c, project)});
  if (c.error) {
    EXPECT_EQ(read.error, test::ruleLine(c, project));
  }

  const test::ToolRun validated = test::runHalvikTool({"validate", project});
  EXPECT_EQ(validated.exitCode, exitCode);
  EXPECT_EQ(validated.err, expected);

  const test::ToolRun compiled = test::runHalvikTool({"compile", project, "-o", path("p.bin")});
  EXPECT_EQ(compiled.exitCode, exitCode);
  EXPECT_EQ(compiled.err, expected);

  const test::ToolRun framed = test::runHalvikTool(
      {"frame", project, "--time", "1", "-o", path("f.png"), "--size", "32x32"});
  EXPECT_EQ(framed.exitCode, exitCode);
  EXPECT_EQ(framed.err, expected);

  // A compiled stream has no text to point into (nor, without a tempo, labels): the warning
  // is at the file.
  if (!c.error) {
    const std::string stream = path("p.bin");
    const test::ToolRun binary = test::runHalvikTool({"validate", stream});
    EXPECT_EQ(binary.exitCode, tool::kOk);
    EXPECT_EQ(binary.err.rfind(stream + ": warning: ", 0), 0u) << binary.err;
  }
}

// The input rules can only tell an author what a class ignores if the class says how it
// takes its inputs.
TEST(ProjectRuleFacts, EveryClassSaysHowItTakesItsInputs) {
  for (const OperatorClass& c : operatorCatalog().classes()) {
    EXPECT_NE(c.inputCount, InputCount::Unchecked)
        << c.className << " states no kInputCount (InputCount::Exact or InputCount::Prefix)";
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ProjectRules, testing::ValuesIn(test::kRuleCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
