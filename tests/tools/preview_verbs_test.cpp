// Looking at one node of a project: frame --operator (a scene through the default camera and
// light, a render operator as a clip draws it, a bitmap as a picture), plot (a value over
// time, read back at known pixels), and --mute / --solo in a sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

using test::Png;
using test::readPng;

test::ToolRun runWith(std::vector<std::string> words) {
  std::vector<const char*> argv = {"halvik-tool"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  test::ToolRun run;
  run.exitCode = tool::runTool(int(argv.size()), argv.data(), out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

bool near(const uint8_t* pixel, int r, int g, int b, int tolerance = 8) {
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
         std::abs(pixel[2] - b) <= tolerance;
}

// ---- frame --operator ----

// A lone cube in the middle, one far off the origin (the default camera must find it), a
// red square bitmap, and render operators of several kinds. A post effect computed while
// loading and the project's own offscreen target leave other targets than the window bound:
// the preview draws into the window all the same.
constexpr const char* kNodes = R"(main:
  - MeshToScene: {label: cube, inputs: [Cube: {size: [2, 2, 2]}]}
  - SceneTransform: {label: faraway, translation: [40, -12, 25], scale: [3, 3, 3], inputs: [MeshToScene: {inputs: [Cube]}]}
  - Rect: {label: square, position: [128, 128], size: [256, 256], colour: [255, 0, 0, 255]}
  - BitmapToRender: {label: texture, inputs: [Rect: {position: [0, 0], size: [512, 512], colour: [0, 0, 255, 255]}]}
  - SceneToRender: {label: clearGreen, inputs: [Camera: {clearColour: [0, 255, 0, 255]}]}
  - FloatOperator: {label: ramp, value: {linear: [[0, 0], [1, 1]]}}
  - Sinus: {label: wave}
  - fxContrast: {inputs: [BitmapToRender: {inputs: [Rect]}]}
  - RenderTarget: {label: offscreen, mode: 1}
  - Camera:
      label: retimed
      clearColour: {curves: [{linear: [[0, 0], [1, 255], [2, 0]]}, {linear: [[0, 0]]}, {linear: [[0, 0]]}, {linear: [[0, 255]]}]}
tracks:
  - [{operator: offscreen, start: 0, end: 10}]
  - [{operator: clearGreen, start: 0, end: 10}]
  - [{operator: retimed, start: 2, end: 4}]
)";

// The default camera's background.
constexpr int kBackground[3] = {40, 40, 48};

enum class Expect { LitMiddle, Colour };

struct PreviewCase {
  const char* name;
  const char* operatorName;
  std::vector<std::string> options;
  int width, height;  // of the picture written
  Expect expect;
  int colour[3];           // Expect::Colour: the middle pixel
  const char* at = "0.5";  // the time shown
};

const PreviewCase kPreviews[] = {
    {"SceneInTheMiddle", "cube", {"--size", "64x48"}, 64, 48, Expect::LitMiddle, {}},
    {"SceneFarFromTheOrigin", "faraway", {"--size", "64x48"}, 64, 48, Expect::LitMiddle, {}},
    {"SceneByIndex", "1", {"--size", "64x48"}, 64, 48, Expect::LitMiddle, {}},
    {"BitmapAtItsOwnSize", "square", {}, 512, 512, Expect::Colour, {255, 0, 0}},
    {"BitmapScaled", "square", {"--size", "32x32"}, 32, 32, Expect::Colour, {255, 0, 0}},
    {"TextureLaidOverTheFrame",
     "texture",
     {"--size", "40x30"},
     40,
     30,
     Expect::Colour,
     {0, 0, 255}},
    {"SceneToRenderAsAClip",
     "clearGreen",
     {"--size", "40x30"},
     40,
     30,
     Expect::Colour,
     {0, 255, 0}},
    // Red peaks one second into the camera's retime clip, which starts at 2 s.
    {"CameraOnItsClipsTime",
     "retimed",
     {"--size", "40x30"},
     40,
     30,
     Expect::Colour,
     {255, 0, 0},
     "3"},
};

class FrameOperator : public test::ScratchFolder,
                      public testing::WithParamInterface<PreviewCase> {};

TEST_P(FrameOperator, ShowsTheOperatorAlone) {
  const PreviewCase& c = GetParam();
  const std::string project = write("nodes.yaml", kNodes);
  std::vector<std::string> words = {"frame", project, "--operator", c.operatorName,
                                    "--at",  c.at,    "-o",         path("out.png")};
  words.insert(words.end(), c.options.begin(), c.options.end());
  const test::ToolRun run = runWith(words);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("out.png"));
  ASSERT_EQ(png.width, c.width);
  ASSERT_EQ(png.height, c.height);
  const uint8_t* middle = png.at(c.width / 2, c.height / 2);
  if (c.expect == Expect::Colour) {
    EXPECT_TRUE(near(middle, c.colour[0], c.colour[1], c.colour[2]))
        << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
    return;
  }
  // The corner shows the background, the middle a lit face: brighter than the background and
  // grey (the default material under a white light), not black.
  const uint8_t* corner = png.at(0, 0);
  EXPECT_TRUE(near(corner, kBackground[0], kBackground[1], kBackground[2], 1))
      << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
  EXPECT_GT(middle[0] + middle[1] + middle[2], 3 * 80)
      << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
  // All of the object is in the picture: no border row or column shows it.
  for (int x = 0; x < c.width; ++x) {
    ASSERT_TRUE(near(png.at(x, 0), kBackground[0], kBackground[1], kBackground[2], 1)) << x;
    ASSERT_TRUE(near(png.at(x, c.height - 1), kBackground[0], kBackground[1], kBackground[2], 1))
        << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameOperator, testing::ValuesIn(kPreviews), test::CaseName());

// ---- plot ----

// The plot's curve colour (the first component) and its bar lines.
constexpr uint8_t kCurve[3] = {214, 39, 40};
constexpr uint8_t kBarLine[3] = {170, 170, 190};
constexpr uint8_t kBeatLine[3] = {236, 236, 242};

struct PlotCase {
  const char* name;
  const char* project;
  std::vector<std::string> options;
  double from, to;               // the span plotted
  double low, high;              // the values' range (the plot pads it by 5 %)
  std::vector<double> times;     // where the curve is read back...
  std::vector<double> values;    // ...and its value there
  std::vector<double> barLines;  // times of bar lines (empty without a tempo)
  std::vector<double> beatLines = {};
  const char* target = "ramp";  // what is plotted
};

constexpr const char* kRamp =
    "main: [FloatOperator: {label: ramp, value: {linear: [[0, 0], [1, 1]]}}]\n";
// A layer whose alpha and scale are animated (the scale by a step curve per component).
constexpr const char* kAnimatedLayer =
    "main:\n"
    "  - Layer2D:\n"
    "      label: flash\n"
    "      alpha: {linear: [[0, 0], [1, 1]]}\n"
    "      rotation: 0.5\n"
    "      inputs: [BitmapToRender: {inputs: [Canvas]}]\n";
constexpr const char* kRampWithTempo =
    "tempo: {bpm: 60, beatsPerBar: 2}\n"
    "main: [FloatOperator: {label: ramp, value: {linear: [[0, 10], [4, -10]]}}]\n";

const PlotCase kPlots[] = {
    {"LinearRamp",
     kRamp,
     {"--from", "0", "--to", "1"},
     0,
     1,
     0,
     1,
     {0.0, 0.25, 0.5, 0.75, 1.0},
     {0.0, 0.25, 0.5, 0.75, 1.0},
     {}},
    {"FallingRampInBars",
     kRampWithTempo,
     {"--to", "3:1"},
     0,
     4,
     -10,
     10,
     {0.0, 1.0, 2.0, 3.0, 4.0},
     {10.0, 5.0, 0.0, -5.0, -10.0},
     {2.0},
     {1.0, 3.0}},
    // A parameter's inline curve, by label.parameter.
    {"AParametersInlineCurve",
     kAnimatedLayer,
     {"--to", "1"},
     0,
     1,
     0,
     1,
     {0.0, 0.5, 1.0},
     {0.0, 0.5, 1.0},
     {},
     {},
     "flash.alpha"},
    // An operator without a value of its own: what the project animates of it (alpha, not
    // the constant rotation).
    {"ALayersAnimatedValues",
     kAnimatedLayer,
     {"--to", "1"},
     0,
     1,
     0,
     1,
     {0.0, 0.5, 1.0},
     {0.0, 0.5, 1.0},
     {},
     {},
     "flash"},
};

class PlotVerb : public test::ScratchFolder, public testing::WithParamInterface<PlotCase> {};

TEST_P(PlotVerb, DrawsTheValuesAtTheirPixels) {
  const PlotCase& c = GetParam();
  const std::string project = write("curve.yaml", c.project);
  std::vector<std::string> words = {"plot",           project,  c.target, "-o",
                                    path("plot.png"), "--size", "300x160"};
  words.insert(words.end(), c.options.begin(), c.options.end());
  const test::ToolRun run = runWith(words);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("plot.png"));
  ASSERT_EQ(png.width, 300);
  ASSERT_EQ(png.height, 160);
  const tool::PlotArea area = tool::plotArea(300, 160);
  const double margin = (c.high - c.low) * 0.05, low = c.low - margin, high = c.high + margin;
  const auto columnOf = [&](double t) {
    return area.left + int(std::lround((t - c.from) / (c.to - c.from) * (area.width - 1)));
  };
  for (size_t k = 0; k < c.times.size(); ++k) {
    const int x = columnOf(c.times[k]);
    const int expected =
        area.top + int(std::lround((high - c.values[k]) / (high - low) * (area.height - 1)));
    int top = -1;
    for (int y = 0; y < png.height && top < 0; ++y) {
      if (std::memcmp(png.at(x, y), kCurve, 3) == 0) top = y;
    }
    EXPECT_NEAR(top, expected, 1) << "t = " << c.times[k];
  }
  for (double t : c.barLines) {
    const int x = columnOf(t);
    int drawn = 0;
    for (int y = area.top; y < area.top + area.height; ++y) {
      drawn += std::memcmp(png.at(x, y), kBarLine, 3) == 0;
    }
    EXPECT_GT(drawn, area.height / 2) << "bar line at " << t << " s";
  }
  for (double t : c.beatLines) {
    const int x = columnOf(t);
    int drawn = 0;
    for (int y = area.top; y < area.top + area.height; ++y) {
      drawn += std::memcmp(png.at(x, y), kBeatLine, 3) == 0;
    }
    EXPECT_GT(drawn, area.height / 2) << "beat line at " << t << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotVerb, testing::ValuesIn(kPlots), test::CaseName());

// ---- --mute and --solo ----

// Track "back" clears the frame red; track "front" lays a green square over its middle.
constexpr const char* kTwoTracks = R"(main:
  - SceneToRender: {label: red, inputs: [Camera: {clearColour: [255, 0, 0, 255]}]}
  - Layer2D: {label: green, inputs: [BitmapToRender: {inputs: [Rect: {position: [0, 0], size: [512, 512], colour: [0, 255, 0, 255]}]}], scale: [0.5, 0.5]}
tracks:
  - {name: back, clips: [{operator: red, start: 0, end: 4}]}
  - {name: front, clips: [{operator: green, start: 0, end: 4}]}
)";

struct TrackCase {
  const char* name;
  std::vector<std::string> options;
  char middle, corner;  // 'r' red, 'g' green, 'k' black (what no track draws)
};

const TrackCase kTrackCases[] = {
    {"Both", {}, 'g', 'r'},
    {"MuteFront", {"--mute", "front"}, 'r', 'r'},
    {"MuteBackByNumber", {"--mute", "1"}, 'g', 'k'},
    {"SoloBack", {"--solo", "back"}, 'r', 'r'},
    {"SoloFrontByNumber", {"--solo", "2"}, 'g', 'k'},
    {"SoloBoth", {"--solo", "back", "--solo", "front"}, 'g', 'r'},
    {"MuteWinsOverSolo", {"--solo", "front", "--mute", "front"}, 'k', 'k'},
};

class MuteAndSolo : public test::ScratchFolder, public testing::WithParamInterface<TrackCase> {};

TEST_P(MuteAndSolo, SheetShowsOnlyTheTracksThatRun) {
  const TrackCase& c = GetParam();
  const std::string project = write("tracks.yaml", kTwoTracks);
  std::vector<std::string> words = {"sheet", project, "-o", path("sheet.png"), "--every",
                                    "10",    "--to",  "1",  "--size",          "40x30"};
  words.insert(words.end(), c.options.begin(), c.options.end());
  const test::ToolRun run = runWith(words);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("sheet.png"));
  constexpr int kGap = 4;  // the sheet's border around the one cell
  const auto check = [&](const uint8_t* pixel, char expected, const char* where) {
    const int r = expected == 'r' ? 255 : 0, g = expected == 'g' ? 255 : 0;
    EXPECT_TRUE(near(pixel, r, g, 0))
        << where << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
  };
  check(png.at(kGap + 20, kGap + 15), c.middle, "middle");
  check(png.at(kGap + 1, kGap + 1), c.corner, "corner");
}

INSTANTIATE_TEST_SUITE_P(Cases, MuteAndSolo, testing::ValuesIn(kTrackCases), test::CaseName());

// Red fills the frame for the first second only; nothing clears the window after it. Under a
// selection, what no track draws is black, not what the frame before left there.
constexpr const char* kRedThenNothing = R"(main:
  - SceneToRender: {label: red, inputs: [Camera: {clearColour: [255, 0, 0, 255]}]}
  - Layer2D: {label: green, inputs: [BitmapToRender: {inputs: [Rect: {position: [0, 0], size: [512, 512], colour: [0, 255, 0, 255]}]}], scale: [0.5, 0.5]}
tracks:
  - {name: back, clips: [{operator: red, start: 0, end: 1}]}
  - {name: front, clips: [{operator: green, start: 0, end: 4}]}
)";

class TrackSelectionBackground : public test::ScratchFolder {};

TEST_F(TrackSelectionBackground, IsBlackNotTheFrameBefore) {
  const std::string project = write("tracks.yaml", kRedThenNothing);
  const test::ToolRun run =
      runWith({"sheet", project, "-o", path("sheet.png"), "--every", "2", "--to", "3", "--size",
               "40x30", "--solo", "front", "--solo", "back"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("sheet.png"));
  constexpr int kGap = 4;
  const uint8_t* first = png.at(kGap + 1, kGap + 1);
  const uint8_t* second = png.at(kGap + 40 + kGap + 1, kGap + 1);
  EXPECT_TRUE(near(first, 255, 0, 0)) << int(first[0]) << " " << int(first[1]);
  EXPECT_TRUE(near(second, 0, 0, 0)) << int(second[0]) << " " << int(second[1]);
}

// ---- Times between milliseconds ----

// At 132 bpm bar 5 starts at 7.2727 s: the play clock's millisecond 7.272 still shows the
// red intro, 7.273 the blue clip that starts on the bar.
constexpr const char* kBarBetweenMilliseconds = R"(tempo: {bpm: 132}
main:
  - SceneToRender: {label: intro, inputs: [Camera: {clearColour: [255, 0, 0, 255]}]}
  - SceneToRender: {label: knot, inputs: [Camera: {clearColour: [0, 0, 255, 255]}]}
tracks:
  - [{operator: intro, start: 0, end: "5:1"}, {operator: knot, start: "5:1", end: "9:1"}]
parts:
  - {name: Intro, start: 0, end: "5:1"}
  - {name: Knot, start: "5:1", end: "9:1"}
)";

struct BarTimeCase {
  const char* name;
  std::vector<std::string> words;  // after the verb and the project
  int x, y;                        // a pixel of the frame that shows the asked time
};

const BarTimeCase kBarTimes[] = {
    {"FrameAtBarAndBeat", {"frame", "--at", "5:1", "--size", "16x16"}, 8, 8},
    {"FrameAtSecondsBetweenMilliseconds", {"frame", "--at", "7.2728", "--size", "16x16"}, 8, 8},
    // The second part's first cell: the second row (under a 4-pixel gap, a 16-pixel frame,
    // its 18-pixel caption and a gap).
    {"SheetPerPart",
     {"sheet", "--per-part", "--columns", "1", "--size", "16x16"},
     4 + 8,
     4 + 16 + 18 + 4 + 8},
};

class BarTimes : public test::ScratchFolder, public testing::WithParamInterface<BarTimeCase> {};

TEST_P(BarTimes, ShowWhatStartsOnTheBar) {
  const BarTimeCase& c = GetParam();
  const std::string project = write("bars.yaml", kBarBetweenMilliseconds);
  std::vector<std::string> words = {c.words[0], project, "-o", path("out.png")};
  words.insert(words.end(), c.words.begin() + 1, c.words.end());
  const test::ToolRun run = runWith(words);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = readPng(path("out.png"));
  ASSERT_FALSE(png.rgba.empty());
  const uint8_t* pixel = png.at(c.x, c.y);
  EXPECT_TRUE(near(pixel, 0, 0, 255))
      << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarTimes, testing::ValuesIn(kBarTimes), test::CaseName());

// ---- measure: a Text's size, and the position that centres it ----

std::string textProject(int x, int y) {
  return "main:\n  - Text: {label: title, text: \"Hello\", size: 48, position: [" +
         std::to_string(x) + ", " + std::to_string(y) +
         "], inputs: [Canvas: {size: [256, 256]}]}\n";
}

class MeasureVerb : public test::ScratchFolder {};

TEST_F(MeasureVerb, SaysTheEmAndTheInkAndCentresTheLine) {
  const test::ToolRun first = runWith({"measure", write("a.yaml", textProject(10, 10)), "title"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // 48 points per 256 rows of a 256-pixel bitmap, at 4/3 pixel a point.
  EXPECT_NE(first.out.find("title: size 48 on a 256x256 bitmap: an em of 64.0 pixels\n"),
            std::string::npos)
      << first.out;
  int x = 0, y = 0;
  const size_t at = first.out.find("centred: position: [");
  ASSERT_NE(at, std::string::npos) << first.out;
  ASSERT_EQ(std::sscanf(first.out.c_str() + at, "centred: position: [%d, %d]", &x, &y), 2);

  const test::ToolRun second = runWith({"measure", write("b.yaml", textProject(x, y)), "title"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  int w = 0, h = 0, left = 0, top = 0, right = 0, bottom = 0;
  const size_t ink = second.out.find("ink: ");
  ASSERT_NE(ink, std::string::npos) << second.out;
  ASSERT_EQ(std::sscanf(second.out.c_str() + ink, "ink: %d x %d pixels, from (%d, %d) to (%d, %d)",
                        &w, &h, &left, &top, &right, &bottom),
            6);
  EXPECT_GT(w, 60);  // five letters of a 64-pixel em
  EXPECT_NEAR(left, 255 - right, 2) << second.out;
  EXPECT_NEAR(top, 255 - bottom, 2) << second.out;
}

TEST_F(MeasureVerb, RefusesWhatIsNotAText) {
  const test::ToolRun run =
      runWith({"measure", write("c.yaml", "main:\n  - Canvas: {label: plain}\n"), "plain"});
  EXPECT_EQ(run.exitCode, tool::kInvalidInput);
  EXPECT_NE(run.err.find("operator 'plain' is a Canvas, not a Text\n"), std::string::npos)
      << run.err;
}

// ---- Errors: one line, a non-zero exit, nothing written ----

struct RefusalCase {
  const char* name;
  const char* project;
  std::vector<std::string> arguments;  // after the verb and the project
  const char* verb;
  int exitCode;
  const char* message;  // after "PROJECT: "
};

const RefusalCase kRefusals[] = {
    {"UnknownLabel",
     kNodes,
     {"--operator", "nothing", "--at", "0"},
     "frame",
     1,
     "no main-graph operator is labelled or numbered 'nothing' (the main graph has 17 "
     "operators)\n"},
    {"FloatOperatorToFrame",
     kNodes,
     {"--operator", "ramp", "--at", "0"},
     "frame",
     1,
     "operator 'ramp' is a FloatOperator, a value over time rather than a picture; draw it with "
     "'halvik-tool plot PROJECT ramp'\n"},
    {"MeshToFrame",
     kNodes,
     {"--operator", "2", "--at", "0"},
     "frame",
     1,
     "operator '2' is a Cube, which has no picture of its own; preview a scene, render or bitmap "
     "operator\n"},
    {"UnknownTrackName",
     kTwoTracks,
     {"--mute", "middle", "--at", "0"},
     "frame",
     1,
     "--mute middle: no track has that name or number (1 (back), 2 (front))\n"},
    {"UnknownTrackNumber",
     kTwoTracks,
     {"--solo", "3", "--every", "1"},
     "sheet",
     1,
     "--solo 3: no track has that name or number (1 (back), 2 (front))\n"},
    {"PlotOfABitmap",
     kNodes,
     {"square"},
     "plot",
     1,
     "Rect 'square' has no animated or linked parameter to plot; show it with 'halvik-tool "
     "frame PROJECT --operator square --at T'\n"},
    {"PlotOfAParameterItDoesNotHave",
     kNodes,
     {"square.radius"},
     "plot",
     1,
     "Rect 'square' has no parameter 'radius' (it has position, size, colour)\n"},
    {"PlotOfAnUnknownLabel",
     kNodes,
     {"nothing"},
     "plot",
     1,
     "no main-graph operator is labelled or numbered 'nothing' (the main graph has 17 "
     "operators)\n"},
    {"UnknownLabelInAGraphOfOne",
     "main:\n  - FloatOperator: {label: only, value: 1}\n",
     {"nothing"},
     "plot",
     1,
     "no main-graph operator is labelled or numbered 'nothing' (the main graph has 1 "
     "operator)\n"},
};

class PreviewRefusals : public test::ScratchFolder,
                        public testing::WithParamInterface<RefusalCase> {};

TEST_P(PreviewRefusals, SayWhyInOneLine) {
  const RefusalCase& c = GetParam();
  const std::string project = write("p.yaml", c.project);
  std::vector<std::string> words = {c.verb, project, "-o", path("out.png")};
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  const test::ToolRun run = runWith(words);
  EXPECT_EQ(run.exitCode, c.exitCode);
  std::string expected = project + ": " + c.message;
  for (size_t at; (at = expected.find("PROJECT")) != std::string::npos;) {
    expected.replace(at, 7, project);
  }
  // The fixture's warnings (its offscreen target bound without a window target) come first.
  std::string refusal;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": warning: ") == std::string::npos) refusal += line + "\n";
  }
  EXPECT_EQ(refusal, expected);
  EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewRefusals, testing::ValuesIn(kRefusals), test::CaseName());

}  // namespace
}  // namespace halvik
