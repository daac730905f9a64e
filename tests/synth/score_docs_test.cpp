// The score format's guide stays true: every YAML example in docs/score-format.md is a
// score that reads, and so is the demo's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "synth/score_parser.h"

namespace halvik::synth {
namespace {

// Reads the guide and the demo's score from the source tree and hands them to the parser. Paths
// are joined to HALVIK_SOURCE_DIR, or to the working directory when it is unset, so a run from
// elsewhere needs the variable.
std::string sourcePath(const std::string& relative) {
  const char* root = std::getenv("HALVIK_SOURCE_DIR");
  return std::string(root != nullptr ? root : ".") + "/" + relative;
}

TEST(ScoreDocs, EveryYamlExampleReads) {
  std::ifstream file(sourcePath("docs/score-format.md"));
  ASSERT_TRUE(file) << "docs/score-format.md not found (HALVIK_SOURCE_DIR)";
  std::ostringstream text;
  text << file.rdbuf();
  const std::string guide = text.str();
  int examples = 0;
  for (size_t at = guide.find("```yaml\n"); at != std::string::npos;
       at = guide.find("```yaml\n", at)) {
    at += 8;
    const size_t end = guide.find("```", at);
    ASSERT_NE(end, std::string::npos);
    ++examples;
    const ScoreParse parsed =
        parseScore(guide.substr(at, end - at), "example " + std::to_string(examples));
    EXPECT_TRUE(parsed.score.has_value()) << parsed.error;
    at = end + 3;
  }
  // Without this floor, a guide whose fences no longer match would pass with nothing read.
  EXPECT_GE(examples, 8);
}

TEST(ScoreDocs, TheDemosScoreReads) {
  const ScoreParse parsed = readScoreFile(sourcePath("content/music/score.yaml"));
  ASSERT_TRUE(parsed.score.has_value()) << parsed.error;
  EXPECT_EQ(parsed.score->bars, 98);
  EXPECT_DOUBLE_EQ(parsed.score->seconds(), 196.0);
}

}  // namespace
}  // namespace halvik::synth
