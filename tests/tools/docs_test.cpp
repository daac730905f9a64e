// The format documentation stays true: the committed class reference is what the catalogue
// generates, and every YAML example in the format guide compiles. An example whose first line
// is "# file: NAME" is a file that other examples include; every such file is included by
// some example. Every example with clips validates without warnings and draws something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "graph/stream_reader.h"
#include "project/class_notes.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text.h"
#include "support/png_file.h"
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

// Every note is about a class that exists, explains every parameter of it by a name it has,
// and gives a summary and an example.
TEST(FormatDocs, ClassNotesExplainEveryParameterOfTheirClass) {
  for (const ClassNote& note : classNotes()) {
    SCOPED_TRACE(note.className);
    const OperatorClass* c = operatorCatalog().find(std::string_view(note.className));
    ASSERT_NE(c, nullptr);
    EXPECT_GT(std::string_view(note.summary).size(), 10u);
    std::set<std::string> fields, explained;
    for (const PayloadField& field : c->payloadFields) fields.insert(field.name);
    for (const ParameterNote& p : note.parameters) {
      EXPECT_TRUE(fields.count(p.name)) << p.name << " is no parameter of the class";
      EXPECT_TRUE(explained.insert(p.name).second) << p.name << " is explained twice";
    }
    EXPECT_EQ(explained, fields);
  }
}

// A class added to the catalogue is not done until the reference explains it.
TEST(FormatDocs, EveryClassHasANote) {
  for (const OperatorClass& c : operatorCatalog().classes()) {
    EXPECT_NE(classNote(c.className), nullptr) << c.className << " has no note";
  }
}

class ClassExamples : public test::ScratchFolder {};

// The reference's examples validate without a warning.
TEST_F(ClassExamples, EveryExampleValidatesCleanly) {
  for (const ClassNote& note : classNotes()) {
    SCOPED_TRACE(note.className);
    const std::string project = write(std::string(note.className) + ".yaml", note.example);
    const test::ToolRun validated = test::runHalvikTool({"validate", project});
    EXPECT_EQ(validated.exitCode, 0);
    EXPECT_EQ(validated.err, "");
    EXPECT_NE(std::string(note.example).find(std::string(note.className)), std::string::npos);
  }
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

// The distinct colours of a PNG file as 0xAABBGGRR (empty when it cannot be read).
std::set<uint32_t> coloursOf(const std::string& path) {
  const test::Png png = test::readPng(path);
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 4 <= png.rgba.size(); i += 4) {
    colours.insert(uint32_t(png.rgba[i]) | uint32_t(png.rgba[i + 1]) << 8 |
                   uint32_t(png.rgba[i + 2]) << 16 | uint32_t(png.rgba[i + 3]) << 24);
  }
  return colours;
}

class FormatDocsFrames : public test::ScratchFolder {};

TEST_F(FormatDocsFrames, ExamplesWithClipsValidateAndDrawSomething) {
  static const std::string kFile = "# file: ";
  const std::vector<std::string> examples = yamlExamples(readDoc("project-format.md"));
  for (const std::string& example : examples) {  // files the examples include
    if (example.rfind(kFile, 0) == 0) {
      write(example.substr(kFile.size(), example.find('\n') - kFile.size()), example);
    }
  }
  int drawn = 0;
  for (const std::string& example : examples) {
    if (example.rfind(kFile, 0) == 0 || example.find("\ntracks:") == std::string::npos) continue;
    ++drawn;
    SCOPED_TRACE(example);
    const std::string project = write("example" + std::to_string(drawn) + ".yaml", example);
    const test::ToolRun validated = test::runHalvikTool({"validate", project});
    EXPECT_EQ(validated.exitCode, 0);
    EXPECT_EQ(validated.err, "");
    // A quarter second into the first clip (or its middle, when it is shorter).
    const ProjectFile file = readProjectFile(project, operatorCatalog(), false);
    ASSERT_NE(file.document, nullptr) << file.error;
    double start = INFINITY, end = 0.0;
    for (const TrackRecord& track : file.document->tracks) {
      for (const ClipRecord& clip : track.clips) {
        if (floatFromBits(clip.startBits) >= start) continue;
        start = floatFromBits(clip.startBits);
        end = floatFromBits(clip.endBits);
      }
    }
    const std::string time = std::to_string(start + std::min(0.25, (end - start) / 2));
    const std::string frame = path("frame" + std::to_string(drawn) + ".png");
    const test::ToolRun run =
        test::runHalvikTool({"frame", project, "--time", time, "--size", "80x60", "-o", frame});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::set<uint32_t> colours = coloursOf(frame);
    ASSERT_FALSE(colours.empty());
    EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](uint32_t c) {
      return (c & 0x00FFFFFFu) != 0;
    })) << "the frame is black";
  }
  EXPECT_GE(drawn, 3);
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
