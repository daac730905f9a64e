// The graph verb: a node per operator, an arrow per input (connections included, numbered
// where an operator takes several) and per parameter link, the clips on their tracks; --from
// keeps what one operator depends on; Graphviz's dot accepts the text and draws it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "support/case_name.h"
#include "support/requirements.h"
#include "support/scoped_environment.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

// The expected numbers in the tests follow from the order of this text: an operator counts before
// its inputs, from 1. So speed is 1, wave 2, picture 3, its BitmapToRender 4, Merge 5, Canvas 6,
// Rect 7, second 8 and shared 9. The connection's source 5 is therefore the Merge, and adding or
// moving an operator here shifts that number and the sets the tests compare with.
constexpr const char* kGraphProject = R"(main:
  - FloatOperator: {label: speed, value: 0.5}
  - Sinus: {label: wave, frequency: {link: speed}}
  - Layer2D:
      label: picture
      alpha: {link: wave}
      inputs:
        - BitmapToRender:
            inputs:
              - Merge:
                  inputs: [Canvas: {size: [8, 8]}, Rect]
  - Layer2D: {label: second, inputs: [BitmapToRender: {label: shared}]}
connections: [{target: shared, source: 5, position: 0}]
tracks:
  - [{operator: picture, start: 0, end: 2}, {operator: second, start: 2, end: 4}]
  - [{operator: wave, start: 0, end: 4}]
)";

// The graph reduced to sets, so a test compares content without depending on the order of the
// lines. A repeated arrow collapses into one entry and goes unnoticed.
struct Dot {
  std::set<int> nodes;
  std::set<std::pair<int, int>> inputs;               // source, consumer
  std::set<std::tuple<int, int, std::string>> links;  // linked, consumer, parameter
  // Tracks count from 1 and clips from 0 within their track, so the second clip of the first track
  // is "track1:c1".
  std::set<std::pair<int, std::string>> clips;        // operator, track:port
  std::string text;
};

// Reads the text line by line and sorts each line by its shape. It relies on one statement per
// line with a two-space indent; a line of another shape is passed over, so a change of layout
// shows up as missing entries rather than as a parse error.
Dot parseDot(const std::string& text) {
  Dot dot;
  dot.text = text;
  const std::regex node(R"(^  m(\d+) \[label=)");
  const std::regex edge(R"(^  m(\d+) -> m(\d+)(.*);$)");
  // The "re" delimiter is needed because the pattern itself contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  const std::regex link(R"re(style=dotted, label="([^"]+)")re");
  const std::regex clip(R"re(^  m(\d+) -> (track\d+:c\d+) )re");
  std::istringstream lines(text);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, m, node)) dot.nodes.insert(std::stoi(m[1]));
    if (std::regex_search(line, m, clip)) dot.clips.emplace(std::stoi(m[1]), m[2]);
    // A clip's arrow ends at "track..." and not at "m" with a number, so it stops here and is not
    // taken for an input as well.
    if (!std::regex_search(line, m, edge)) continue;
    const int from = std::stoi(m[1]), to = std::stoi(m[2]);
    // Copied out because the next search refills m, and a match refers to the string it was found
    // in, which has to outlive it. The two numbers are read before that for the same reason.
    const std::string attributes = m[3];
    // A dotted style with a label marks a parameter link, the label being the parameter's name; an
    // arrow between operators without them counts as an input.
    if (std::regex_search(attributes, m, link)) {
      dot.links.emplace(from, to, m[1]);
    } else {
      dot.inputs.emplace(from, to);
    }
  }
  return dot;
}

class GraphVerb : public test::ScratchFolder {};

TEST_F(GraphVerb, HasANodePerOperatorAnEdgePerInputAndLinkAndTheClips) {
  const std::string project = write("graph.yaml", kGraphProject);
  const test::ToolRun run = test::runHalvikTool({"graph", project});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dot dot = parseDot(run.out);
  EXPECT_EQ(dot.nodes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Children, and the connection that shares the Merge with the second BitmapToRender.
  EXPECT_EQ(dot.inputs,
            (std::set<std::pair<int, int>>{{4, 3}, {5, 4}, {6, 5}, {7, 5}, {9, 8}, {5, 9}}));
  EXPECT_EQ(dot.links,
            (std::set<std::tuple<int, int, std::string>>{{1, 2, "frequency"}, {2, 3, "alpha"}}));
  EXPECT_EQ(dot.clips, (std::set<std::pair<int, std::string>>{
                           {3, "track1:c0"}, {8, "track1:c1"}, {2, "track2:c0"}}));
  // An operator without a label shows its type and number; a labelled one has the label on a line
  // above. The doubled backslash below matches the two characters \n that DOT reads as a line
  // break.
  EXPECT_NE(run.out.find("m5 [label=\"Merge #5\"]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("m3 [label=\"picture\\nLayer2D #3\"]"), std::string::npos) << run.out;
  // Canvas is listed first in the Merge's inputs, hence 0. The sets above can't tell the order, so
  // the text is searched.
  EXPECT_NE(run.out.find("m6 -> m5 [headlabel=\"0\"]"), std::string::npos) << "input order";
  EXPECT_NE(run.out.find("m5 -> m9 [color="), std::string::npos) << "connections stand out";
  EXPECT_NE(run.out.find("<td port=\"c1\">2 - 4 s</td>"), std::string::npos) << run.out;
}

TEST_F(GraphVerb, FromKeepsWhatTheOperatorDependsOn) {
  const std::string project = write("graph.yaml", kGraphProject);
  const test::ToolRun run = test::runHalvikTool({"graph", project, "--from", "picture"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dot dot = parseDot(run.out);
  // From picture (3) the walk goes up its inputs 4, 5, 6 and 7 and its links, alpha to 2 and from
  // there frequency to 1. The Merge also feeds 9, but consumers are not followed, so 8 and 9 drop
  // out.
  EXPECT_EQ(dot.nodes, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
  // The clip of 8 goes with its operator, while those left keep their track and clip numbers.
  EXPECT_EQ(dot.clips, (std::set<std::pair<int, std::string>>{{3, "track1:c0"}, {2, "track2:c0"}}));
  const test::ToolRun byIndex = test::runHalvikTool({"graph", project, "--from", "9"});
  // A number selects an operator as a label does. Operator 9 has its input through the connection
  // alone, so this also shows that connections are followed.
  EXPECT_EQ(parseDot(byIndex.out).nodes, (std::set<int>{5, 6, 7, 9}));
  const test::ToolRun unknown = test::runHalvikTool({"graph", project, "--from", "nothing"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no main-graph operator is labelled or numbered 'nothing'"),
            std::string::npos)
      << unknown.err;
}

// Named tracks carry their names; with a tempo, clip times are bars and beats.
struct TrackHeadingCase {
  const char* name;
  const char* project;
  std::vector<std::string> expected;  // pieces of the DOT text
};

// The "<front>" name has to arrive escaped, since the track headings are HTML-like labels in which
// a bare angle bracket would open a tag. Clip ports start again at c0 in the second track.
const TrackHeadingCase kTrackHeadings[] = {
    {"NamedTracksInBars",
     "tempo: {bpm: 120, beatsPerBar: 4}\n"
     "main: [Layer2D: {label: a}, Layer2D: {label: b}]\n"
     "tracks:\n"
     "  - {name: back, clips: [{operator: a, start: \"1:1\", end: \"3:1\"}]}\n"
     "  - {name: <front>, clips: [{operator: b, start: \"2:3\", end: \"2:3.5\"}]}\n",
     {"<b>track 1</b><br/>back</td>", "<td port=\"c0\">1:1 - 3:1</td>",
      "<b>track 2</b><br/>&lt;front&gt;</td>", "<td port=\"c0\">2:3 - 2:3.5</td>"}},
    {"UnnamedTrackInSeconds",
     "main: [Layer2D: {label: a}]\ntracks: [[{operator: a, start: 0.5, end: 2}]]\n",
     {"<b>track 1</b></td>", "<td port=\"c0\">0.5 - 2 s</td>"}},
};

// WithParamInterface adds GetParam() to a fixture that is already a test class, so each case has
// both a scratch folder and its row of the table.
class GraphTrackHeadings : public test::ScratchFolder,
                           public testing::WithParamInterface<TrackHeadingCase> {};

TEST_P(GraphTrackHeadings, NameTheTrackAndTellClipTimesAsTheProjectCounts) {
  const std::string project = write("tracks.yaml", GetParam().project);
  const test::ToolRun run = test::runHalvikTool({"graph", project});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Each piece is looked for on its own, so their order in the text is not checked.
  for (const std::string& piece : GetParam().expected) {
    EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphTrackHeadings, testing::ValuesIn(kTrackHeadings),
                         test::CaseName());

bool haveDot() {
  // The static makes the probe run once per process, however many tests ask. The process id in the
  // folder's name keeps test processes running side by side from removing each other's folder.
  static const bool found = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("halvik_dot_check_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const bool ran = test::runProgram({"dot", "-V"}, {}, dir).exitCode == 0;
    std::filesystem::remove_all(dir);
    return ran;
  }();
  return found;
}

TEST_F(GraphVerb, DotDrawsItAsSvg) {
  HALVIK_REQUIRE_OR_SKIP(haveDot(), "Graphviz's dot (graphviz)");
  const std::string project = write("graph.yaml", kGraphProject);
  const test::ToolRun run = test::runHalvikTool({"graph", project, "-o", path("graph.svg")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string svg = read(path("graph.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("picture"), std::string::npos);
  EXPECT_NE(svg.find("Merge #5"), std::string::npos);
  // Two entries are expected: graph.yaml and the drawn graph.svg.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2) << "no temporary file is left";
}

// The demo's graph, whole and from one picture whose clips sit on tracks beside those of
// other parts (tracks drawn as records made dot lose such an edge and fail).
TEST_F(GraphVerb, DotDrawsTheDemosGraphWholeAndFromAPart) {
  HALVIK_REQUIRE_OR_SKIP(haveDot(), "Graphviz's dot (graphviz)");
  // This reads the project in the source tree, so renaming its breakdownPicture operator breaks
  // the test, which uses that label both for --from and as the text to find.
  const std::string project = std::string(HALVIK_SOURCE_PATH) + "/content/project.yaml";
  const test::ToolRun whole = test::runHalvikTool({"graph", project, "-o", path("whole.svg")});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_NE(read(path("whole.svg")).find("breakdownPicture"), std::string::npos);
  const test::ToolRun part =
      test::runHalvikTool({"graph", project, "--from", "breakdownPicture", "-o", path("part.svg")});
  ASSERT_EQ(part.exitCode, 0) << part.err;
  EXPECT_NE(read(path("part.svg")).find("breakdownPicture"), std::string::npos);
}

TEST_F(GraphVerb, WithoutDotSaysWhatToInstallAndWritesNothing) {
  const std::string project = write("graph.yaml", kGraphProject);
  std::filesystem::create_directories(dir_ / "empty");
  // Declared outside the block so the result outlives the changed PATH, which is meant to cover
  // the tool's run alone.
  test::ToolRun run;
  {
    // With an empty folder as the whole PATH, dot can't be found even on a machine that has it, so
    // this test needs no check with haveDot().
    const test::ScopedEnvironment noDot("PATH", (dir_ / "empty").c_str());
    run = test::runHalvikTool({"graph", project, "-o", path("graph.svg")});
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot start dot"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("install the graphviz package"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(path("graph.svg")));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2) << "the project and the empty folder only";
}

TEST_F(GraphVerb, AnUnknownPictureFormatIsAUsageError) {
  const std::string project = write("graph.yaml", kGraphProject);
  const test::ToolRun run = test::runHalvikTool({"graph", project, "-o", path("graph.jpg")});
  // A usage error exits with 2, apart from the 1 given for an unknown operator or a dot that can't
  // start.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(".svg, .png, .pdf or .dot"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace halvik
