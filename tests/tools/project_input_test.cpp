// What a project may read, as a hostile or unlucky project would have it read: folders,
// FIFOs and devices are refused in one line before any read that could block or never end;
// includes, text files and meshes outside the project's folder (through "..", an absolute
// path or a link) are refused unless --allow-folder lets them in; an empty file is no
// project; a message never quotes more than a line's start of what it found, and shows
// control characters as escapes. Everything the cases make lives in the test's own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik::test {
namespace {

namespace fs = std::filesystem;

struct InputCase {
  const char* name;
  // Makes the files under dir (the project is dir/project/p.yaml unless the case names
  // another file to validate).
  std::function<void(const fs::path& dir)> make;
  const char* validated;  // relative to dir
  bool allowOutside;      // --allow-folder dir/outside
  int exitCode;
  const char* message;  // a part of the one line on stderr ("" when valid)
};

void text(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

const char* const kOneOperator = "main:\n  - FloatOperator: {label: a}\n";

const InputCase kInputCases[] = {
    {"AFolderAsTheProject",
     [](const fs::path& d) { fs::create_directories(d / "project" / "p.yaml"); }, "project/p.yaml",
     false, 1, "p.yaml: cannot read the project: it is a folder"},
    {"AFifoAsTheProject",
     [](const fs::path& d) {
       fs::create_directories(d / "project");
       mkfifo((d / "project" / "p.yaml").c_str(), 0600);
     },
     "project/p.yaml", false, 1,
     "p.yaml: cannot read the project: it is not a regular file (a device, a FIFO or a socket)"},
    {"AnIncludedFifo",
     [](const fs::path& d) {
       text(d / "project" / "p.yaml", std::string("include: [pipe]\n") + kOneOperator);
       mkfifo((d / "project" / "pipe").c_str(), 0600);
     },
     "project/p.yaml", false, 1,
     "cannot read 'pipe': it is not a regular file (a device, a FIFO or a socket)"},
    {"AnIncludedDeviceThroughALink",
     [](const fs::path& d) {
       text(d / "project" / "p.yaml", std::string("include: [zero.yaml]\n") + kOneOperator);
       fs::create_symlink("/dev/zero", d / "project" / "zero.yaml");
     },
     "project/p.yaml", false, 1, "cannot read 'zero.yaml': it lies outside the project's folder"},
    {"AnIncludeUpAndOut",
     [](const fs::path& d) {
       text(d / "outside" / "hidden.yaml", "main:\n  - FloatOperator: {label: secret}\n");
       text(d / "project" / "p.yaml", "include: [../outside/hidden.yaml]\n");
     },
     "project/p.yaml", false, 1,
     "cannot read '../outside/hidden.yaml': it lies outside the project's folder"},
    {"AnIncludeThroughALinkOut",
     [](const fs::path& d) {
       text(d / "outside" / "hidden.yaml", "main:\n  - FloatOperator: {label: secret}\n");
       text(d / "project" / "p.yaml", "include: [inside.yaml]\n");
       fs::create_symlink("../outside/hidden.yaml", d / "project" / "inside.yaml");
     },
     "project/p.yaml", false, 1, "cannot read 'inside.yaml': it lies outside the project's folder"},
    {"AnIncludeOutsideThatIsAllowed",
     [](const fs::path& d) {
       text(d / "outside" / "shared.yaml", "main:\n  - FloatOperator: {label: shared}\n");
       text(d / "project" / "p.yaml", "include: [../outside/shared.yaml]\n");
     },
     "project/p.yaml", true, 0, ""},
    {"AnIncludeBelowAndBackIsInside",
     [](const fs::path& d) {
       text(d / "project" / "shared.yaml", "main:\n  - FloatOperator: {label: shared}\n");
       text(d / "project" / "parts" / "a.yaml", "include: [../shared.yaml]\n");
       text(d / "project" / "p.yaml", "include: [parts/a.yaml]\n");
     },
     "project/p.yaml", false, 0, ""},
    {"AMeshOutside",
     [](const fs::path& d) {
       text(d / "outside" / "m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
       text(d / "project" / "p.yaml", "main:\n  - ExternalScene: {obj: ../outside/m.obj}\n");
     },
     "project/p.yaml", false, 1, "it lies outside the project's folder"},
    // Refused at the operator past the limit, as soon as the text reaches it.
    {"MoreOperatorsThanAGraphHolds",
     [](const fs::path& d) {
       std::string many = "main:\n";
       for (int i = 0; i < 10000; ++i) many += "  - FloatOperator\n";
       text(d / "project" / "p.yaml", many);
     },
     "project/p.yaml", false, 1, "p.yaml:10001:5: more than 9999 operators in one graph"},
    {"ATextProjectTooLarge",
     [](const fs::path& d) {
       text(d / "project" / "p.yaml", std::string(kOneOperator) + "#" + std::string(5 << 20, 'x'));
     },
     "project/p.yaml", false, 1, "it is a text project larger than 4 MB"},
    {"AnEmptyFile", [](const fs::path& d) { text(d / "project" / "p.yaml", " \n\n"); },
     "project/p.yaml", false, 1, "p.yaml: the project is empty"},
    // What an error finds is quoted by its start only, on one line: not the file.
    {"AnIncludedFileIsNotQuoted",
     [](const fs::path& d) {
       text(d / "project" / "notes.yaml",
            "the first line of a long text that is not a project at all, and goes on\n"
            "and a second line with a secret\n");
       text(d / "project" / "p.yaml", "include: [notes.yaml]\n");
     },
     "project/p.yaml", false, 1,
     "found 'the first line of a long text that is not a project at all, ...'"},
    {"ControlCharactersAreEscaped",
     [](const fs::path& d) {
       text(d / "project" / "p.yaml", "main:\n  - FloatOperator: {label: \"\\e]0;pwned\\a\"}\n");
     },
     "project/p.yaml", false, 1, "found '\\x1b]0;pwned\\x07'"},
};

class ProjectInput : public ScratchFolder, public testing::WithParamInterface<InputCase> {};

TEST_P(ProjectInput, IsReadOrRefusedInOneLine) {
  const InputCase& c = GetParam();
  c.make(dir_);
  const std::string validated = path(c.validated);
  const ToolRun run =
      c.allowOutside ? runHalvikTool({"validate", validated, "--allow-folder", path("outside")})
                     : runHalvikTool({"validate", validated});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (c.exitCode == 0) return;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectInput, testing::ValuesIn(kInputCases), CaseName());

}  // namespace
}  // namespace halvik::test
