// halvik-tool verbs driven through their command line: compile/decompile files, info and
// validate outputs, bitmap pixels against the operator's own, frame, exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/version.h"
#include "bitmap/bitmap_operator.h"
#include "graph/project_loader.h"
#include "graph/timeline.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

using test::Png;
using test::readPng;
using test::runHalvikTool;

// A small project: settings, a rectangle whose red follows the time on a partly transparent
// blue 4 x 3 canvas, and an animated sine.
constexpr const char* kSmallProject = R"(main:
  - FloatOperator: {label: samples}
  - FloatOperator: {label: aspect}
  - FloatOperator: {label: msLinear}
  - FloatOperator: {label: quality}
  - Rect:
      label: box
      position: [1, 1]
      size: [2, 1]
      colour: {curves: [{linear: [[0, 0], [1, 255]]}, {step: [[0, 7]]}, {step: [[0, 9]]}, {step: [[0, 128]]}]}
      inputs:
        - Canvas: {size: [4, 3], colour: [0, 0, 255, 200]}
  - Sinus: {label: wave, frequency: {linear: [[0, 1], [2, 3]], after: cycle}}
connections: [{target: wave, source: samples, position: 0}]
tracks:
  - [{operator: box, start: 0, end: 2.5}, {operator: wave, start: 2.5, end: 4}]
settings: [samples, aspect, msLinear, quality]
)";

// ScratchFolder makes dir_ before a test and removes it afterwards, so a test can reuse names such
// as small.yaml without meeting another test's files. ValidateMusic builds on this fixture too.
class ToolVerbs : public test::ScratchFolder {};

TEST_F(ToolVerbs, CompileThenDecompileFilesRoundTrip) {
  const std::string project = write("small.yaml", kSmallProject);
  ASSERT_EQ(runHalvikTool({"compile", project, "-o", path("small.bin")}).exitCode, 0);
  // Read in binary mode, so the later comparison covers the stream byte for byte, zeros and
  // line-end bytes included.
  const std::string bytes = read(path("small.bin"));
  ASSERT_EQ(runHalvikTool({"decompile", path("small.bin"), "-o", path("back.yaml")}).exitCode, 0);
  ASSERT_EQ(runHalvikTool({"compile", path("back.yaml"), "-o", path("again.bin")}).exitCode, 0);
  EXPECT_EQ(read(path("again.bin")), bytes);
  // No temporary file is left beside the outputs.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  // The four are small.yaml, small.bin, back.yaml and again.bin. Writing another file in this test
  // means raising the number.
  EXPECT_EQ(files, 4);
}

TEST_F(ToolVerbs, InfoSummarisesTheProject) {
  const std::string project = write("small.yaml", kSmallProject);
  const test::ToolRun run = runHalvikTool({"info", project});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The counts follow from kSmallProject. The Canvas sits inside the Rect, so 7 operators make 6
  // trees. The colour has four curves with 2 + 1 + 1 + 1 keys and the frequency one curve with 2,
  // giving 5 curves and 7 keys in 2 animated values. The last clip ends at 4 s.
  EXPECT_EQ(run.out, project + R"(: text project, 443 bytes of stream
loading graph: 0 operators in 0 trees, 0 connections
main graph: 7 operators in 6 trees, 1 connection
operators per class:
  FloatOperator: 4
  Canvas: 1
  Rect: 1
  Sinus: 1
curves: 5 in 2 animated values, 7 keys
links: 0
tracks: 1 with 2 clips
duration: 4 s
settings operators: given
)");
}

TEST_F(ToolVerbs, ValidateAcceptsASoundProject) {
  const std::string project = write("small.yaml", kSmallProject);
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The operator and byte counts match those in InfoSummarisesTheProject; a change to
  // kSmallProject that alters its stream has to be carried into both tests.
  EXPECT_EQ(run.out, project + ": valid (7 operators, 443 bytes)\n");
  EXPECT_EQ(run.err, "");
}

// Three independent mistakes in one project show that validation goes on after the first one.
// Errors, unlike warnings, give exit code 1 and suppress the "valid" line on the output.
TEST_F(ToolVerbs, ValidateListsEveryProblem) {
  const std::string project = write("bad.yaml", R"(main:
  - Sinus: {label: wave, frequency: {linear: [[1, 0], [0.5, 1]]}, amplitude: {step: [], keyCount: -2}}
tracks:
  - [{operator: wave, start: 3, end: 2}]
)");
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // Each at the place the text wrote it: the curve, the key, the clip.
  EXPECT_EQ(run.err,
            project + ":2:78: main operator 1 'wave' (Sinus), 'amplitude' curve 1: no keys\n" +
                project +
                ":2:55: main operator 1 'wave' (Sinus), 'frequency' curve 1: key times decrease "
                "at key 2 (0.5 s after 1 s)\n" +
                project + ":4:6: track 1, clip 1: ends (2 s) before it starts (3 s)\n");
}

// Inputs an operator will ignore are legal but almost always a wiring mistake: one warning
// line each, at the operator's place, naming it and why, and the exit code stays 0.
struct IgnoredInputCase {
  const char* name;
  const char* project;
  // Listed in the order the tool prints them, since the test joins them and compares the whole
  // output. An empty list demands silence.
  std::vector<std::string> warnings;  // ":LINE:COLUMN: MESSAGE"
};

// Operators are numbered with a parent before its inputs: in InputsSwapped the Swirl is 2 and the
// Instancer 3. A warning stands at the operator that ignores the input, not at the input itself.
// In ConnectionInsertedFirst, position 0 puts the Cube ahead of the nested Canvas, so the Canvas
// becomes input 2 and falls beyond the one that is read, while the Cube is of the wrong kind.
const IgnoredInputCase kIgnoredInputCases[] = {
    {"FieldGivenToTheInstancer",
     R"(main:
  - SceneApplyPhysics:
      inputs:
        - Instancer:
            label: crowd
            inputs: [MeshToScene: {inputs: [Cube]}, PointEmitter, Swirl]
)",
     {":2:5: main operator 1 (SceneApplyPhysics): has 1 input; SceneApplyPhysics needs exactly "
      "2 and ignores fewer",
      ":4:11: main operator 2 'crowd' (Instancer): input 3 (Swirl) is beyond the 2 inputs that "
      "Instancer "
      "reads; with 3 inputs it ignores all of them"}},
    {"InputsSwapped",
     R"(main:
  - SceneApplyPhysics:
      inputs:
        - Swirl
        - Instancer: {inputs: [PointEmitter, MeshToScene: {inputs: [Cube]}]}
)",
     {":2:5: main operator 1 (SceneApplyPhysics): input 1 (Swirl) is not an Instancer; "
      "SceneApplyPhysics ignores it there",
      ":2:5: main operator 1 (SceneApplyPhysics): input 2 (Instancer) is not a force field "
      "(Swirl); "
      "SceneApplyPhysics ignores it there",
      ":5:11: main operator 3 (Instancer): input 1 (PointEmitter) is not a scene operator; "
      "Instancer ignores it there",
      ":5:11: main operator 3 (Instancer): input 2 (MeshToScene) is not an emitter (PointEmitter); "
      "Instancer ignores it there"}},
    {"ConnectionInsertedFirst",
     R"(main:
  - Cube: {label: box}
  - BitmapToRender: {label: texture, inputs: [Canvas]}
connections: [{target: texture, source: box, position: 0}]
)",
     {":3:5: main operator 2 'texture' (BitmapToRender): input 2 (Canvas) is beyond the 1 input "
      "that BitmapToRender reads",
      ":3:5: main operator 2 'texture' (BitmapToRender): input 1 (Cube) is not a bitmap operator; "
      "BitmapToRender ignores it there"}},
    {"SoundSimulation",
     R"(main:
  - SceneApplyPhysics:
      inputs:
        - Instancer: {inputs: [MeshToScene: {inputs: [Cube]}, PointEmitter]}
        - Swirl
)",
     {}},
};

class ValidateIgnoredInputs : public test::ScratchFolder,
                              public testing::WithParamInterface<IgnoredInputCase> {};

TEST_P(ValidateIgnoredInputs, WarnsOncePerIgnoredInputAndSucceeds) {
  const std::string project = write("wiring.yaml", GetParam().project);
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected;
  for (const std::string& w : GetParam().warnings) {
    // The first ": " ends the place, because the colons inside it are followed by digits. ":2:5:
    // main operator 1" thus becomes the project's path followed by ":2:5: warning: main operator
    // 1", and the table need not repeat the word.
    const size_t place = w.find(": ");
    expected += project + w.substr(0, place) + ": warning" + w.substr(place) + "\n";
  }
  // Equality rather than a search, so an extra, missing or reordered warning fails the case.
  EXPECT_EQ(run.err, expected);
  // rfind with position 0 tests for a prefix. The counts after "valid (" differ between the cases
  // and are left open.
  EXPECT_EQ(run.out.rfind(project + ": valid (", 0), 0u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateIgnoredInputs, testing::ValuesIn(kIgnoredInputCases),
                         test::CaseName());

// The small project with a tempo and parts: the stream keeps them, and the labels.
std::string annotatedProject() {
  // Appending works because kSmallProject ends with a line break and its keys start at the margin.
  // At 90 bpm a beat lasts 60 / 90 s, so a bar of 3 beats lasts 2 s and the position 2:1, bar 2
  // beat 1, is 2 s.
  return std::string(kSmallProject) +
         "tempo: {bpm: 90, beatsPerBar: 3}\nparts: [{name: Rise, start: 0, end: 2:1}, "
         "{name: Wave, start: 2:1, end: 4}]\n";
}

TEST_F(ToolVerbs, InfoShowsTheTempoAndThePartsOfTextAndStream) {
  const std::string project = write("annotated.yaml", annotatedProject());
  ASSERT_EQ(runHalvikTool({"compile", project, "-o", path("annotated.bin")}).exitCode, 0);
  // The end at 4 s is two whole bars in, hence 3:1. The six labels are samples, aspect, msLinear,
  // quality, box and wave; the Canvas has none.
  const char* expected = R"(settings operators: given
tempo: 90 bpm, 3 beats per bar
parts: 2
  Rise: 0 s (1:1) .. 2 s (2:1)
  Wave: 2 s (2:1) .. 4 s (3:1)
labels kept in the stream: 6
)";
  // One expected text serves both inputs, which is what shows that compiling loses neither the
  // tempo, the parts nor the labels.
  for (const std::string& input : {project, path("annotated.bin")}) {
    const test::ToolRun run = runHalvikTool({"info", input});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Has to stop the test on failure: substr throws when it is given npos as its start.
    ASSERT_NE(run.out.find("settings operators:"), std::string::npos);
    // The comparison starts at the settings line because the report opens with the input's own
    // path, which differs between the two.
    EXPECT_EQ(run.out.substr(run.out.find("settings operators:")), expected) << input;
  }
}

// The verb is given the stream, not the text, so "box" can be found only if compiling kept the
// label. Success is all that is checked here; BitmapVerb compares pixels.
TEST_F(ToolVerbs, BitmapFindsALabelKeptInACompiledStream) {
  const std::string project = write("annotated.yaml", annotatedProject());
  ASSERT_EQ(runHalvikTool({"compile", project, "-o", path("annotated.bin")}).exitCode, 0);
  const test::ToolRun run =
      runHalvikTool({"bitmap", path("annotated.bin"), "box", "-o", path("box.png")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// A clip's local time runs from localStart, or 0, for the clip's length. The fade's clip, 16 to 24
// s, covers local 0 to 8 s, before its keys at 16 and 18. The early clip, 20 to 30 s from
// localStart 4, covers 4 to 14 s, after its amplitude keys at 0 and 1. Its frequency keys span 0
// to 5 s, which reaches into that range, so that curve draws no warning.
TEST_F(ToolVerbs, ValidateWarnsAboutCurvesThatCannotMoveAndOverlappingClips) {
  // The fade's keys are written as timeline times, but they are local to the clip.
  const std::string project = write("late.yaml", R"(main:
  - Sinus: {label: fade, amplitude: {linear: [[16, 0], [18, 1]]}}
  - Sinus: {label: early, amplitude: {linear: [[0, 0], [1, 1]]}, frequency: {linear: [[0, 1], [5, 1]]}}
tracks:
  - [{operator: fade, start: 16, end: 24}, {operator: early, start: 20, end: 30, localStart: 4}]
)");
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, 0);
  // Warnings leave the verdict alone: the project still counts as valid and the exit code is 0.
  EXPECT_EQ(run.out, project + ": valid (2 operators, 278 bytes)\n");
  // The overlap comes from the second clip starting at 20 s while the first runs until 24 s. It is
  // reported at the later clip, column 44, after both curve warnings.
  EXPECT_EQ(
      run.err,
      project +
          ":5:6: warning: track 1, clip 1 (main operator 1 'fade' (Sinus)): 'amplitude' "
          "curve 1 "
          "has its keys at 16 s .. 18 s, after the clip's local time 0 s .. 8 s, so it does "
          "not move while the clip shows (key times count from the clip's start)\n" +
          project +
          ":5:44: warning: track 1, clip 2 (main operator 2 'early' (Sinus)): 'amplitude' "
          "curve "
          "1 has its keys at 0 s .. 1 s, before the clip's local time 4 s .. 14 s, so it "
          "does not move while the clip shows (key times count from the clip's start)\n" +
          project +
          ":5:44: warning: track 1, clip 2 overlaps clip 1; a track shows only the first clip "
          "that covers a time\n");
}

// The project's music: a score is read (not rendered) and its length held against the
// project's, in the player's words.
struct MusicCase {
  const char* name;
  const char* project;  // appended to the small project
  // Written as score.yaml in each case, even where the project names another file.
  const char* score;
  int exitCode;
  const char* err;  // after "PROJECT: " ("" none)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MusicCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const MusicCase& c, std::ostream* os) {
  *os << c.name;
}

class ValidateMusic : public ToolVerbs, public testing::WithParamInterface<MusicCase> {};

// One bar at 60 beats a minute lasts 4.00 s in the expected messages, a bar of four beats at 1 s
// each. That equals the end of the small project's last clip.
constexpr const char* kFourSecondScore = R"(tempo: 60
bars: 1
instruments: {lead: {oscillators: [{wave: sine}]}}
)";

TEST_P(ValidateMusic, ChecksTheScoreAndItsLength) {
  const MusicCase& c = GetParam();
  write("score.yaml", c.score);
  const std::string project = write("small.yaml", std::string(kSmallProject) + c.project);
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  // The music as the project names it, from the project's folder.
  std::string expected = c.err;
  // The scratch folder is made only when the test runs, after the table was filled, so the table
  // writes MUSIC/ in its place. The 6 is the length of that marker. Cases without the marker pass
  // through unchanged.
  if (const size_t at = expected.find("MUSIC/"); at != std::string::npos) {
    expected.replace(at, 6, dir_.string() + "/");
  }
  if (expected.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    // A prefix is enough because the missing Ogg file's case leaves the reason after the path
    // open. For the warnings, which end in a line break, the prefix and the count of one line
    // together fix the whole output.
    EXPECT_EQ(run.err.rfind(project + ": " + expected, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// Without a length the project lasts the 4 s of its tracks and matches the score. A length of 6 or
// 2.5 makes the two differ, which only warns; music that cannot be opened is an error with exit
// code 1.
const MusicCase kMusicCases[] = {
    {"AsLongAsTheProject", "music: score.yaml\n", kFourSecondScore, 0, ""},
    {"ShorterThanItsLength", "music: score.yaml\nlength: 6\n", kFourSecondScore, 0,
     "warning: music: MUSIC/score.yaml: the music lasts 4.00 s, the project 6.00 s; the rest plays "
     "in silence\n"},
    {"LongerThanItsLength", "music: score.yaml\nlength: 2.5\n", kFourSecondScore, 0,
     "warning: music: MUSIC/score.yaml: the music lasts 4.00 s, the project 2.50 s; the music is "
     "cut there\n"},
    {"AMissingOggFile", "music: gone.ogg\n", kFourSecondScore, 1, "music: MUSIC/gone.ogg: "},
};
INSTANTIATE_TEST_SUITE_P(Cases, ValidateMusic, testing::ValuesIn(kMusicCases), test::CaseName());

// No score.yaml is written here, so info has to succeed without the music file being there.
TEST_F(ToolVerbs, InfoNamesTheProjectsMusicAndLength) {
  const std::string project =
      write("small.yaml", std::string(kSmallProject) + "music: score.yaml\nlength: 6\n");
  const test::ToolRun run = runHalvikTool({"info", project});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The music is shown with the project's folder in front, although the project names it by a bare
  // relative name.
  EXPECT_NE(
      run.out.find("settings operators: given\nmusic: " + path("score.yaml") + "\nlength: 6 s\n"),
      std::string::npos)
      << run.out;
}

TEST_F(ToolVerbs, ValidateReportsAMistakeInTheScoreAtItsPlace) {
  write("score.yaml", "tempo: fast\n");
  const std::string project =
      write("small.yaml", std::string(kSmallProject) + "music: score.yaml\n");
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, 1);
  // The message starts with the score's path, not the project's, and column 8 is where "fast"
  // begins after "tempo: ".
  EXPECT_EQ(run.err.rfind(path("score.yaml") + ":1:8: ", 0), 0u) << run.err;
}

TEST_F(ToolVerbs, ValidateReportsWhatTheLoaderRejects) {
  // The length 8 is passed explicitly because the data contains zero bytes; built from the literal
  // alone, the string would end at the first of them.
  const std::string project = write("cut.bin", std::string("\xF8\x18\x07\x00\x01\x00\x00\x00", 8));
  const test::ToolRun run = runHalvikTool({"validate", project});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            project + ": offset 4: a root count is 1, more than the 0 bytes left can hold\n");
}

// ---- bitmap ----

struct BitmapCase {
  const char* name;
  // Either a label or the operator's number in the stream, counted from 1.
  const char* operatorName;
  // Kept as text because it goes to --time as it stands; the test parses the same text with
  // std::stof for its own computation.
  const char* time;
};

// The Rect is number 5 because four FloatOperators come before it. Its red rises from 0 to 255
// over the first second, so the case at 0.5 falls between two keys and fails if the time is not
// applied.
const BitmapCase kBitmapCases[] = {
    {"ByLabelAtTimeZero", "box", "0"},
    {"ByLabelHalfWay", "box", "0.5"},
    {"ByStreamIndex", "5", "0"},
};

class BitmapVerb : public test::ScratchFolder, public testing::WithParamInterface<BitmapCase> {};

// The picture is made twice, by the verb through a PNG file and by loading the project and
// computing the operator here, so the test needs no stored reference image.
TEST_P(BitmapVerb, WritesTheOperatorsPixelsTopRowFirstWithAlpha) {
  const std::string project = write("small.yaml", kSmallProject);
  const BitmapCase& c = GetParam();
  const test::ToolRun run =
      runHalvikTool({"bitmap", project, c.operatorName, "-o", path("out.png"), "--time", c.time});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("out.png"));

  // The same operator computed here.
  const ProjectFile file = readProjectFile(project, operatorCatalog(), true);
  ASSERT_NE(file.document, nullptr) << file.error;
  ProjectLoader loader(file.bytes, DisplaySettings{}, operatorCatalog());
  loader.setPrecompute(false);
  // The order matters: load runs only if open succeeded, and the loader's error is printed
  // whichever of them failed.
  ASSERT_TRUE(loader.open() && loader.load()) << loader.error();
  Project loaded = loader.takeProject();
  // Index 4 is the operator the command line calls 5. The cast gives null for an operator that is
  // no bitmap, which the next check catches before it is used.
  auto* rect = dynamic_cast<BitmapOperator*>(loaded.operators[4].get());
  ASSERT_NE(rect, nullptr);
  // The time must be set before compute, since the rectangle's colour is read from its curves at
  // that time. Its clip starts at 0, so timeline time and local time agree.
  loaded.timeline().setTime(std::stof(c.time));
  rect->compute();
  const PixelBuffer& pixels = rect->pixels();
  ASSERT_EQ(png.width, 4);
  ASSERT_EQ(png.height, 3);
  // Checked fatally before memcmp, which reads this many bytes from both buffers. The factor 4 is
  // the bytes per pixel.
  ASSERT_EQ(png.rgba.size(), pixels.pixels.size() * 4);
  EXPECT_EQ(std::memcmp(png.rgba.data(), pixels.pixels.data(), png.rgba.size()), 0);
  // Alpha is kept: the canvas is partly transparent.
  EXPECT_LT(png.rgba[3], 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitmapVerb, testing::ValuesIn(kBitmapCases), test::CaseName());

// The label is found but names a Sinus, so the message can give the class. The last check makes
// sure that the refusal leaves no output file behind.
TEST_F(ToolVerbs, BitmapOfAnOperatorThatIsNoBitmapFails) {
  const std::string project = write("small.yaml", kSmallProject);
  const test::ToolRun run = runHalvikTool({"bitmap", project, "wave", "-o", path("out.png")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, project + ": operator 'wave' is a Sinus, not a bitmap operator\n");
  EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

// Only the success and the picture's dimensions are checked, width before height in 40x30; the
// pixels are not compared.
TEST_F(ToolVerbs, FrameRendersHeadless) {
  const std::string project = write("small.yaml", kSmallProject);
  const test::ToolRun run =
      runHalvikTool({"frame", project, "--time", "1", "-o", path("frame.png"), "--size", "40x30"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("frame.png"));
  EXPECT_EQ(png.width, 40);
  EXPECT_EQ(png.height, 30);
}

// ---- Exit codes ----

struct ExitCase {
  const char* name;
  // Without the program's name, which the test puts in front.
  std::vector<std::string> arguments;
  int exitCode;
  // The empty default is found in any string, so a case that gives no text passes the search.
  const char* says = "";  // a part of the message on err
};

// 2 stands for a command line that is wrong in itself, 1 for an input that fails, 0 for success.
// The tests never write x.yaml, so a 2 there also shows that the arguments are checked before the
// input is read: a missing file alone gives 1, as in MissingInput. An option in the place of a
// value, such as "-o --cpp", counts as a wrong command line.
const ExitCase kExitCases[] = {
    {"NoVerb", {}, 2},
    {"UnknownVerb",
     {"frobnicate"},
     2,
     "unknown verb 'frobnicate' (the verbs: compile, decompile, info, validate, bitmap, "
     "measure, frame, sheet, plot, import-obj, docs, graph, music, farm)"},
    {"CompileWithoutOutput", {"compile", "x.yaml"}, 2},
    {"FrameWithoutTime", {"frame", "x.yaml", "-o", "f.png"}, 2},
    {"FrameWithABadSize", {"frame", "x.yaml", "--time", "1", "-o", "f.png", "--size", "0x3"}, 2},
    {"SheetWithoutOutput", {"sheet", "x.yaml"}, 2},
    {"SheetEveryZero", {"sheet", "x.yaml", "-o", "s.png", "--every", "0"}, 2},
    {"SheetEveryAndPerPart", {"sheet", "x.yaml", "-o", "s.png", "--every", "2", "--per-part"}, 2},
    {"SheetPerPartFrom", {"sheet", "x.yaml", "-o", "s.png", "--per-part", "--from", "2"}, 2},
    {"SheetNoColumns", {"sheet", "x.yaml", "-o", "s.png", "--columns", "0"}, 2},
    {"SheetWithABadSize", {"sheet", "x.yaml", "-o", "s.png", "--size", "32"}, 2},
    {"OutputThatIsAnOption", {"compile", "x.yaml", "-o", "--cpp"}, 2},
    {"WavThatIsAnOption", {"music", "x.yaml", "--wav", "--report"}, 2},
    {"MissingInput", {"info", "/nonexistent/project.yaml"}, 1},
    {"Help", {"--help"}, 0},
    {"Version", {"--version"}, 0},
};

class ExitCodes : public test::ScratchFolder, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, FollowTheConvention) {
  // The command line is built here because runHalvikTool takes an initializer list, which cannot
  // be made from a vector at run time.
  std::vector<std::string> words = {"halvik-tool"};
  words.insert(words.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<const char*> argv;
  // The pointers refer to the strings in words, which must not be changed or resized from here
  // until runTool returns.
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  EXPECT_EQ(tool::runTool(int(argv.size()), argv.data(), out, err), GetParam().exitCode)
      << err.str();
  if (GetParam().exitCode != 0) {
    EXPECT_NE(err.str(), "");
  }
  EXPECT_NE(err.str().find(GetParam().says), std::string::npos) << err.str();
  // Usage errors as GNU tools give them: the problem in one line, then the hint.
  if (GetParam().exitCode == 2) {
    const std::string text = err.str();
    const size_t firstEnd = text.find('\n');
    // Fatal because npos + 1 wraps to 0, and the comparison below would then take the whole text
    // for the hint.
    ASSERT_NE(firstEnd, std::string::npos) << text;
    EXPECT_EQ(text.rfind("halvik-tool: ", 0), 0u) << text;
    // The rest must be exactly the hint, which also holds the problem to a single line.
    EXPECT_EQ(text.substr(firstEnd + 1), "Try 'halvik-tool --help' for more information.\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitCodes, testing::ValuesIn(kExitCases), test::CaseName());

TEST(ToolVersion, NamesTheVersionAndTheSourceRevision) {
  std::vector<const char*> argv = {"halvik-tool", "--version"};
  std::ostringstream out, err;
  EXPECT_EQ(tool::runTool(int(argv.size()), argv.data(), out, err), 0);
  // Compared with versionLine rather than a literal, so a new version number needs no change here.
  EXPECT_EQ(out.str(), versionLine("halvik-tool") + "\n");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace halvik
