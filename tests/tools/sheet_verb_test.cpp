// The sheet verb: a grid of frames rendered headless, each cell showing the picture at its
// time, with a caption under it; bad choices are usage errors.
#include <gtest/gtest.h>

#include <cstring>

#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

using test::Png;
using test::readPng;

// Red for two beats, then green for two (60 bpm: a beat is a second); a part for each.
constexpr const char* kTwoColours = R"(tempo: {bpm: 60, beatsPerBar: 4}
parts:
  - {name: Red, start: "1:1", end: "1:3"}
  - {name: Green, start: "1:3", end: "2:1"}
main:
  - SceneToRender: {label: red, inputs: [Camera: {clearColour: [255, 0, 0, 255]}]}
  - SceneToRender: {label: green, inputs: [Camera: {clearColour: [0, 255, 0, 255]}]}
tracks:
  - {name: picture, clips: [{operator: red, start: "1:1", end: "1:3"}, {operator: green, start: "1:3", end: "2:1"}]}
)";

// The layout the verb draws: 4-pixel gaps, an 18-pixel caption band under each frame.
constexpr int kGap = 4, kCaption = 18, kCellWidth = 32, kCellHeight = 24;

// One choice of frames and the colours it must give. The options go after the fixed ones of the
// test, which set two columns, so a case has to fill two rows to match the expected height.
struct SheetCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<char> cells;  // 'r' red, 'g' green, row by row, two columns
};

// Green starts at 1:3, which is 2 s at 60 bpm. The first case takes 0, 1, 2 and 3 s. The second
// starts at 1:2, or 1 s, and stops before 3 s, so it takes 1, 1.5, 2 and 2.5 s. In the third each
// row is one part and the two columns are its two frames. All three come out as red, red, green,
// green.
const SheetCase kSheets[] = {
    {"EverySecond", {"--every", "1"}, {'r', 'r', 'g', 'g'}},
    {"FromABeatOn", {"--every", "0.5", "--from", "1:2", "--to", "3"}, {'r', 'r', 'g', 'g'}},
    {"PerPart", {"--per-part"}, {'r', 'r', 'g', 'g'}},
};

class SheetVerb : public test::ScratchFolder, public testing::WithParamInterface<SheetCase> {};

TEST_P(SheetVerb, CellsShowTheFramesAtTheirTimesWithCaptions) {
  const std::string project = write("colours.yaml", kTwoColours);
  std::vector<std::string> words = {"sheet",     project, "-o",     path("sheet.png"),
                                    "--columns", "2",     "--size", "32x24"};
  words.insert(words.end(), GetParam().options.begin(), GetParam().options.end());
  std::vector<const char*> argv = {"halvik-tool"};
  // argv holds pointers into the strings of words, so words must not grow or change between here
  // and the call.
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  ASSERT_EQ(tool::runTool(int(argv.size()), argv.data(), out, err), 0) << err.str();

  const Png png = readPng(path("sheet.png"));
  // Two cells and three gaps make 2 * 32 + 3 * 4 = 76 pixels across and 2 * (24 + 18) + 3 * 4 = 96
  // down. These are assertions because the pixel lookups below rely on a picture of that size.
  ASSERT_EQ(png.width, 2 * kCellWidth + 3 * kGap);
  ASSERT_EQ(png.height, 2 * (kCellHeight + kCaption) + 3 * kGap);
  // The corner lies in the gap around the cells, so its colour stands for an empty pixel in the
  // caption check.
  const uint8_t* background = png.at(0, 0);
  for (size_t cell = 0; cell < GetParam().cells.size(); ++cell) {
    // Cell 3, for example, is in column 1 of row 1: x = 4 + 36 = 40 and y = 4 + 46 = 50.
    const int x = kGap + int(cell % 2) * (kCellWidth + kGap);
    const int y = kGap + int(cell / 2) * (kCellHeight + kCaption + kGap);
    const uint8_t* centre = png.at(x + kCellWidth / 2, y + kCellHeight / 2);
    const bool red = GetParam().cells[cell] == 'r';
    EXPECT_EQ(centre[0], red ? 255 : 0) << "cell " << cell;
    EXPECT_EQ(centre[1], red ? 0 : 255) << "cell " << cell;
    EXPECT_EQ(centre[3], 255) << "cell " << cell;
    // Something is written in the caption band.
    int drawn = 0;
    for (int row = 0; row < kCaption; ++row) {
      for (int column = 0; column < kCellWidth; ++column) {
        drawn += std::memcmp(png.at(x + column, y + kCellHeight + row), background, 4) != 0;
      }
    }
    EXPECT_GT(drawn, 10) << "cell " << cell;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetVerb, testing::ValuesIn(kSheets), test::CaseName());

class SheetSize : public test::ScratchFolder {};

// Without --size a frame of the sheet is 320x240, not the player's 1024x768.
TEST_F(SheetSize, IsSmallUnlessGiven) {
  const std::string project = write("colours.yaml", kTwoColours);
  // The project lasts 4 s and the end is not included, so a step of 4 s leaves the one frame at 0
  // s. With one column the picture is that cell and its margins, 328 x 266.
  ASSERT_EQ(test::runHalvikTool(
                {"sheet", project, "-o", path("sheet.png"), "--every", "4", "--columns", "1"})
                .exitCode,
            0);
  const Png png = readPng(path("sheet.png"));
  EXPECT_EQ(png.width, 320 + 2 * kGap);
  EXPECT_EQ(png.height, 240 + kCaption + 2 * kGap);
}

class SheetFrames : public test::ScratchFolder {};

// A cell is the frame the frame verb renders at that time (opaque).
TEST_F(SheetFrames, AreTheFramesTheFrameVerbRenders) {
  const std::string project = write("colours.yaml", kTwoColours);
  ASSERT_EQ(test::runHalvikTool({"sheet", project, "-o", path("sheet.png"), "--every", "1",
                                 "--columns", "2", "--size", "32x24"})
                .exitCode,
            0);
  ASSERT_EQ(test::runHalvikTool(
                {"frame", project, "--time", "3", "-o", path("frame.png"), "--size", "32x24"})
                .exitCode,
            0);
  const Png sheet = readPng(path("sheet.png")), frame = readPng(path("frame.png"));
  ASSERT_EQ(frame.width, kCellWidth);
  const int x = kGap + kCellWidth + kGap, y = kGap + kCellHeight + kCaption + kGap;  // cell 3
  for (int row = 0; row < kCellHeight; ++row) {
    for (int column = 0; column < kCellWidth; ++column) {
      // Three bytes are compared, so alpha is left out. ASSERT stops at the first pixel that
      // differs instead of reporting up to 768 of them.
      ASSERT_EQ(std::memcmp(sheet.at(x + column, y + row), frame.at(column, row), 3), 0)
          << "at " << column << ", " << row;
    }
  }
}

struct RefusedCase {
  const char* name;
  const char* project;
  std::vector<std::string> options;
  int exitCode;
  const char* error;  // the start of the message
};

// A bad option value ends with 2, even one like 2:1 that is bad just because this project has no
// tempo; a project without the parts or clips to draw ends with 1. In the second case 100 s in
// steps of 0.001 s makes the 100000 frames of the message.
const RefusedCase kRefused[] = {
    {"EmptyRange",
     kTwoColours,
     {"--from", "3", "--to", "1"},
     2,
     "halvik-tool: sheet: no frame lies between 3 s and 1 s"},
    {"TooManyFrames",
     kTwoColours,
     {"--every", "0.001", "--to", "100"},
     2,
     "halvik-tool: sheet: every 0.001 s from 0 s to 100 s makes 100000 frames, more than 1000"},
    {"BarBeatWithoutATempo",
     "main: [Sinus: {label: s}]\ntracks: [[{operator: s, start: 0, end: 1}]]\n",
     {"--from", "2:1"},
     2,
     "halvik-tool: sheet: --from 2:1 is in bars and beats, but the project has no tempo"},
    {"BadFrom",
     kTwoColours,
     {"--from", "soon"},
     2,
     "halvik-tool: sheet: --from soon: expected seconds (0 or more) or BAR:BEAT"},
    {"NoParts",
     "main: [Sinus: {label: s}]\ntracks: [[{operator: s, start: 0, end: 1}]]\n",
     {"--per-part"},
     1,
     ""},
    {"NoClips", "main: [Sinus]\n", {}, 1, ""},
};

class RefusedSheet : public test::ScratchFolder, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSheet, SaysWhyAndWritesNothing) {
  const std::string project = write("p.yaml", GetParam().project);
  std::vector<std::string> words = {"sheet", project, "-o", path("sheet.png")};
  words.insert(words.end(), GetParam().options.begin(), GetParam().options.end());
  std::vector<const char*> argv = {"halvik-tool"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  EXPECT_EQ(tool::runTool(int(argv.size()), argv.data(), out, err), GetParam().exitCode)
      << err.str();
  // rfind from position 0 is a starts-with test. An empty expected text would match any output, so
  // the next check asks for some message in its own right.
  EXPECT_EQ(err.str().rfind(GetParam().error, 0), 0u) << err.str();
  EXPECT_NE(err.str(), "");
  EXPECT_FALSE(std::filesystem::exists(path("sheet.png")));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSheet, testing::ValuesIn(kRefused), test::CaseName());

}  // namespace
}  // namespace halvik
