// The setup dialog's logic, driven the way the window drives it, over fake display modes.
#include "app/setup_dialog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace halvik {
namespace {

DisplayMode mode32(int32_t w, int32_t h, int32_t hz = 60) {
  return {w, h, 32, hz};
}

// The lambda owns a copy of the list and returns a new copy on each call, so the source stays
// valid after the argument is gone.
DisplayModeSource modesOf(std::vector<DisplayMode> modes) {
  return [modes] { return modes; };
}

// Lets a braced list stand inside EXPECT_EQ: the parentheses of the call keep the macro from
// splitting it at its commas.
std::vector<Resolution> sizes(std::initializer_list<Resolution> list) {
  return list;
}

// A display with 1024 x 768 among larger modes, largest first as drivers often list them.
const std::vector<DisplayMode> kTypicalDisplay = {mode32(1920, 1080), mode32(1280, 1024),
                                                  mode32(1024, 768), mode32(800, 600)};

// Returns -1 for a size that is not listed, which select() on the resolution list takes as
// clearing the selection.
int indexOf(const SetupDialog& dialog, Resolution size) {
  const auto& list = dialog.resolutions();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == size) return int(i);
  }
  return -1;
}

// The toggle only flips the flag; the list changes at the refresh that follows. Tests that look at
// the windowed list need both steps, in this order.
void uncheckFullscreen(SetupDialog& dialog) {
  dialog.toggleFullscreen();
  dialog.refreshResolutions();
}

// ---- A whole run with a scripted window ----

TEST(SetupDialogRun, UntouchedStartGivesTheInitialChoices) {
  DisplaySettings settings;
  settings.quality = 7;  // whatever was there before is replaced
  // The last argument stands in for the window: it gets the handler, acts on it as a user would,
  // and returns how the dialog ended. No real window is opened.
  const SetupResult result =
      runSetupDialog(settings, modesOf(kTypicalDisplay), [](SetupDialogHandler& handler) {
        handler.refreshResolutions();
        return SetupResult::Start;
      });
  EXPECT_EQ(result, SetupResult::Start);
  EXPECT_EQ(settings.multisampleCount, 2);
  EXPECT_EQ(settings.quality, 1);
  // Comparing the bits demands exactly the float nearest to 4/3, where a tolerance would let a
  // rounded constant such as 1.333 pass.
  EXPECT_EQ(std::bit_cast<uint32_t>(settings.aspectRatio), 0x3FAAAAABu);
  EXPECT_TRUE(settings.msLinear);
  EXPECT_TRUE(settings.fullscreen);
  // 1024 x 768 is third in the display's list, so the initial selection is made by size and not by
  // position.
  EXPECT_EQ(settings.screenWidth, 1024);
  EXPECT_EQ(settings.screenHeight, 768);
}

TEST(SetupDialogRun, WindowSeesTheInitialSelectionsAndChecks) {
  DisplaySettings settings;
  runSetupDialog(settings, modesOf(kTypicalDisplay), [](SetupDialogHandler& handler) {
    // Must come before the lookups below: they use the selection as an index, and the resolution
    // list is filled only by a refresh.
    handler.refreshResolutions();
    EXPECT_TRUE(handler.fullscreen());
    EXPECT_TRUE(handler.msLinear());
    EXPECT_EQ(handler.entries(SetupList::Quality)[size_t(handler.selection(SetupList::Quality))],
              "Medium");
    EXPECT_EQ(handler.entries(SetupList::Sampling)[size_t(handler.selection(SetupList::Sampling))],
              "2x");
    EXPECT_EQ(
        handler.entries(SetupList::AspectRatio)[size_t(handler.selection(SetupList::AspectRatio))],
        "4:3");
    EXPECT_EQ(
        handler.entries(SetupList::Resolution)[size_t(handler.selection(SetupList::Resolution))],
        "1024x768");
    return SetupResult::Start;
  });
}

TEST(SetupDialogRun, ExitReturnsFalseAndStillFillsTheSettings) {
  DisplaySettings settings;
  const SetupResult result =
      runSetupDialog(settings, modesOf(kTypicalDisplay), [](SetupDialogHandler& handler) {
        handler.select(SetupList::Quality, 2);
        handler.toggleMsLinear();
        return SetupResult::Exit;
      });
  // Exit is told apart from Start only by the result. The settings are written either way, so a
  // caller has to check the result before using them.
  EXPECT_EQ(result, SetupResult::Exit);
  EXPECT_EQ(settings.quality, 2);
  EXPECT_FALSE(settings.msLinear);
}

// No display, or no GTK to show the dialog with: the player goes on (or stops) with the
// initial values, whatever the runner did to the handler before it gave up.
struct UnshownCase {
  const char* name;
  SetupResult result;
};

class SetupDialogUnshown : public testing::TestWithParam<UnshownCase> {};

TEST_P(SetupDialogUnshown, LeavesTheInitialValuesAndAsksNoModes) {
  DisplaySettings settings;
  // These two start away from the initial values, so settings left untouched by the call would be
  // noticed.
  settings.screenWidth = 1;
  settings.fullscreen = false;
  int enumerations = 0;
  const auto countingModes = [&] {
    ++enumerations;
    return kTypicalDisplay;
  };
  const SetupResult result =
      runSetupDialog(settings, countingModes, [](SetupDialogHandler& handler) {
        // This choice must be thrown away: quality is expected to be 1 below, not 2. After Exit
        // the same choice would be kept.
        handler.select(SetupList::Quality, 2);
        return GetParam().result;
      });
  EXPECT_EQ(result, GetParam().result);
  // The runner never refreshes, so a count above 0 would mean that filling in the settings had
  // itself asked for the display modes, which cannot be relied on without a display.
  EXPECT_EQ(enumerations, 0);
  EXPECT_EQ(settings.screenWidth, 1024);
  EXPECT_TRUE(settings.fullscreen);
  EXPECT_EQ(settings.quality, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogUnshown,
                         testing::Values(UnshownCase{"NoDisplay", SetupResult::NoDisplay},
                                         UnshownCase{"NoToolkit", SetupResult::NoToolkit}),
                         test::CaseName());

TEST(SetupDialogRun, NoDisplayMessageSaysHowToPlayWithoutTheDialog) {
  const std::string message = kNoDisplayMessage;
  EXPECT_EQ(message.rfind("halvik: ", 0), 0u);
  for (const char* option : {"--windowed", "--fullscreen", "--export"}) {
    EXPECT_NE(message.find(option), std::string::npos) << option;
  }
  // A nonzero code lets a calling script see that the player did not run.
  EXPECT_NE(kNoDisplayExitCode, 0);
}

// ---- Lists and values ----

struct ChoiceCase {
  // Each case lists all the values the fixed lists control, not only the one it changes, so a
  // choice that leaks into another setting is caught.
  const char* name;
  SetupList list;
  int index;
  const char* text;
  int32_t multisampleCount;
  int32_t quality;
  uint32_t aspectBits;
};

// Values not under test stay at the initial 2 samples, quality 1 and 4:3. The aspect bits are the
// floats nearest to each ratio: 5/4 = 1.25 is 0x3FA00000 and 16/10 = 1.6 is 0x3FCCCCCD.
const ChoiceCase kChoiceCases[] = {
    {"QualityLow", SetupList::Quality, 0, "Low", 2, 0, 0x3FAAAAAB},
    {"QualityHigh", SetupList::Quality, 2, "High", 2, 2, 0x3FAAAAAB},
    {"SamplingNo", SetupList::Sampling, 0, "No", 0, 1, 0x3FAAAAAB},
    {"Sampling4x", SetupList::Sampling, 2, "4x", 4, 1, 0x3FAAAAAB},
    {"Aspect4to3", SetupList::AspectRatio, 0, "4:3", 2, 1, 0x3FAAAAAB},
    {"Aspect5to4", SetupList::AspectRatio, 1, "5:4", 2, 1, 0x3FA00000},
    {"Aspect16to9", SetupList::AspectRatio, 2, "16:9", 2, 1, 0x3FE38E39},
    {"Aspect16to10", SetupList::AspectRatio, 3, "16:10", 2, 1, 0x3FCCCCCD},
};

class SetupDialogChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SetupDialogChoice, EntryTextAndValue) {
  const ChoiceCase& c = GetParam();
  SetupDialog dialog(modesOf(kTypicalDisplay));
  dialog.refreshResolutions();
  EXPECT_EQ(dialog.entries(c.list)[size_t(c.index)], c.text);
  // The index has to mean the same in the entries and in the value behind them: for sampling,
  // index 2 shows "4x" and must yield 4.
  dialog.select(c.list, c.index);
  EXPECT_EQ(dialog.selection(c.list), c.index);
  const DisplaySettings s = dialog.settings();
  EXPECT_EQ(s.multisampleCount, c.multisampleCount);
  EXPECT_EQ(s.quality, c.quality);
  EXPECT_EQ(std::bit_cast<uint32_t>(s.aspectRatio), c.aspectBits);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogChoice, testing::ValuesIn(kChoiceCases),
                         test::CaseName());

TEST(SetupDialogChoices, FixedListsKeepTheirChoiceWhenTheSelectionIsCleared) {
  SetupDialog dialog(modesOf(kTypicalDisplay));
  dialog.select(SetupList::Sampling, 2);
  // Neither -1 nor 3, one past the last sampling entry, may disturb the choice of index 2. The
  // resolution list differs: there -1 does clear the selection.
  dialog.select(SetupList::Sampling, -1);
  dialog.select(SetupList::Sampling, 3);
  EXPECT_EQ(dialog.selection(SetupList::Sampling), 2);
  EXPECT_EQ(dialog.settings().multisampleCount, 4);
}

TEST(SetupDialogChoices, CheckBoxesToggleBackAndForth) {
  SetupDialog dialog(modesOf(kTypicalDisplay));
  dialog.toggleMsLinear();
  EXPECT_FALSE(dialog.settings().msLinear);
  dialog.toggleMsLinear();
  EXPECT_TRUE(dialog.settings().msLinear);
  // No refresh is needed here, because settings() reports the flag itself and not the list built
  // from it.
  dialog.toggleFullscreen();
  EXPECT_FALSE(dialog.settings().fullscreen);
}

// ---- The fullscreen resolution list ----

struct ModeListCase {
  const char* name;
  std::vector<DisplayMode> modes;
  std::vector<Resolution> expected;
};

// A size keeps the place of its first 32-bit mode. In the case with another depth, 1024 x 768
// appears first at 16 bits, which must not reserve a place, so it is listed after 1280 x 1024. A
// depth of 24 is skipped like 8 and 16.
const ModeListCase kModeListCases[] = {
    {"SystemOrderKept",
     {mode32(800, 600), mode32(1920, 1080), mode32(1024, 768)},
     sizes({{800, 600}, {1920, 1080}, {1024, 768}})},
    {"SizeAtSeveralRefreshRatesListedOnce",
     {mode32(1024, 768, 60), mode32(1024, 768, 75), mode32(800, 600, 60), mode32(1024, 768, 85)},
     sizes({{1024, 768}, {800, 600}})},
    {"OtherDepthsSkipped",
     {{1280, 1024, 16, 60}, {1024, 768, 24, 60}, mode32(800, 600), {640, 480, 8, 60}},
     sizes({{800, 600}})},
    {"SameSizeAtAnotherDepthDoesNotCount",
     {{1024, 768, 16, 60}, mode32(1280, 1024), mode32(1024, 768)},
     sizes({{1280, 1024}, {1024, 768}})},
    {"NoModes", {}, {}},
};

class SetupDialogModeList : public testing::TestWithParam<ModeListCase> {};

TEST_P(SetupDialogModeList, ListsEachThirtyTwoBitSizeOnce) {
  const ModeListCase& c = GetParam();
  SetupDialog dialog(modesOf(c.modes));
  // True means that the list was rebuilt, not that it has entries: the case without modes expects
  // true as well.
  EXPECT_TRUE(dialog.refreshResolutions());
  EXPECT_EQ(dialog.resolutions(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogModeList, testing::ValuesIn(kModeListCases),
                         test::CaseName());

TEST(SetupDialogResolutions, EntryTextsAreWidthXHeight) {
  SetupDialog dialog(modesOf({mode32(1600, 1200), mode32(640, 480)}));
  dialog.refreshResolutions();
  EXPECT_EQ(dialog.entries(SetupList::Resolution),
            (std::vector<std::string>{"1600x1200", "640x480"}));
}

// The first refresh always builds; later ones build only if the fullscreen flag differs from the
// one the list was built for. The three builds here are fullscreen, windowed and fullscreen again,
// and only the fullscreen ones ask for modes, hence 2 enumerations.
TEST(SetupDialogResolutions, RebuildsOnlyWhenFullscreenChanged) {
  int enumerations = 0;
  SetupDialog dialog([&] {
    ++enumerations;
    return kTypicalDisplay;
  });
  EXPECT_TRUE(dialog.refreshResolutions());
  EXPECT_FALSE(dialog.refreshResolutions());
  dialog.toggleFullscreen();
  EXPECT_TRUE(dialog.refreshResolutions());
  EXPECT_FALSE(dialog.refreshResolutions());
  dialog.toggleFullscreen();
  EXPECT_TRUE(dialog.refreshResolutions());
  EXPECT_EQ(enumerations, 2);  // the windowed list needs no display
}

// ---- Switching between fullscreen and windowed ----

struct SwitchCase {
  const char* name;
  std::vector<DisplayMode> modes;
  Resolution chosenInFullscreen;  // {0, 0}: leave the initial selection
  int windowedSelection;          // -1: nothing selected
  Resolution startSize;           // what "start" then uses
};

// 1024 x 768 is last, at index 6, beyond the five entries of the windowed list, and 1920 x 1080 is
// a size the windowed list lacks.
const std::vector<DisplayMode> kWideDisplay = {
    mode32(2560, 1440), mode32(1920, 1200), mode32(1920, 1080), mode32(1680, 1050),
    mode32(1600, 900),  mode32(1280, 720),  mode32(1024, 768)};

// A size found in both lists is followed by value: 1280 x 1024 moves from index 1 to 3, and 800 x
// 600 from 3 to 1. If it is missing, the index that remains is the one set when the list was last
// built, not the user's: 1920 x 1080 was chosen at index 0, yet 2 is expected.
const SwitchCase kSwitchCases[] = {
    {"InitialSizeStaysSelected", kTypicalDisplay, {0, 0}, 2, {1024, 768}},
    {"ChosenSizeStaysSelected", kTypicalDisplay, {1280, 1024}, 3, {1280, 1024}},
    {"SmallestSizeStaysSelected", kTypicalDisplay, {800, 600}, 1, {800, 600}},
    // A size the windowed list lacks leaves the index as it was, which here still designates
    // an entry (the initial 1024 x 768 was at index 2 of the fullscreen list).
    {"MissingSizeKeepsTheIndex", kTypicalDisplay, {1920, 1080}, 2, {1024, 768}},
    // Here the kept index (6) designates nothing in the windowed list.
    {"MissingSizeBeyondTheListSelectsNothing", kWideDisplay, {1920, 1080}, -1, {1024, 768}},
};

class SetupDialogSwitch : public testing::TestWithParam<SwitchCase> {};

TEST_P(SetupDialogSwitch, UncheckingFullscreenGivesTheWindowedSizes) {
  const SwitchCase& c = GetParam();
  SetupDialog dialog(modesOf(c.modes));
  dialog.refreshResolutions();
  // A width of 0 marks a case that makes no choice, so the selection from the first refresh stays.
  if (c.chosenInFullscreen.width != 0) {
    dialog.select(SetupList::Resolution, indexOf(dialog, c.chosenInFullscreen));
  }
  uncheckFullscreen(dialog);
  // The windowed sizes are fixed and run from smallest to largest, whatever modes the display
  // reports.
  EXPECT_EQ(dialog.resolutions(),
            sizes({{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}}));
  EXPECT_EQ(dialog.selection(SetupList::Resolution), c.windowedSelection);
  const DisplaySettings s = dialog.settings();
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.screenWidth, c.startSize.width);
  EXPECT_EQ(s.screenHeight, c.startSize.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogSwitch, testing::ValuesIn(kSwitchCases),
                         test::CaseName());

TEST(SetupDialogSwitchBack, FullscreenAgainReselectsTheSizeChosenBefore) {
  SetupDialog dialog(modesOf(kWideDisplay));
  dialog.refreshResolutions();
  dialog.select(SetupList::Resolution, indexOf(dialog, {1920, 1080}));
  uncheckFullscreen(dialog);
  // Checks the premise: the selection has to be lost in windowed mode first, or finding it again
  // would prove nothing.
  ASSERT_EQ(dialog.selection(SetupList::Resolution), -1);
  dialog.toggleFullscreen();
  dialog.refreshResolutions();
  // The size chosen in fullscreen is remembered while the windowed list has nothing selected, and
  // is looked up again by value when the fullscreen list returns.
  EXPECT_EQ(dialog.selection(SetupList::Resolution), indexOf(dialog, {1920, 1080}));
  EXPECT_EQ(dialog.settings().screenWidth, 1920);
}

TEST(SetupDialogSwitchBack, WindowedChoiceCarriesIntoFullscreen) {
  SetupDialog dialog(modesOf(kTypicalDisplay));
  dialog.refreshResolutions();
  uncheckFullscreen(dialog);
  dialog.select(SetupList::Resolution, 1);  // 800x600
  dialog.toggleFullscreen();
  dialog.refreshResolutions();
  // The same size is at index 1 in the windowed list and at 3 in the fullscreen one, so carrying
  // over the bare index would select 1280 x 1024 instead.
  EXPECT_EQ(dialog.selection(SetupList::Resolution), indexOf(dialog, {800, 600}));
  const DisplaySettings s = dialog.settings();
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.screenWidth, 800);
  EXPECT_EQ(s.screenHeight, 600);
}

// ---- "start" with no resolution selected ----

struct NoSelectionCase {
  const char* name;
  std::vector<DisplayMode> modes;
  Resolution startSize;
};

// With entries but no 1024 x 768, the first entry is used. In the second case the only mode has 16
// bits and is filtered out, so the list is empty and 1024 x 768 is the built-in default, not that
// mode.
const NoSelectionCase kNoSelectionCases[] = {
    {"FirstEntryWithout1024x768", {mode32(1920, 1080), mode32(1280, 720)}, {1920, 1080}},
    {"EmptyListKeeps1024x768", {{1024, 768, 16, 60}}, {1024, 768}},
};

class SetupDialogNoSelection : public testing::TestWithParam<NoSelectionCase> {};

TEST_P(SetupDialogNoSelection, StartFallsBack) {
  const NoSelectionCase& c = GetParam();
  SetupDialog dialog(modesOf(c.modes));
  dialog.refreshResolutions();
  ASSERT_EQ(dialog.selection(SetupList::Resolution), -1);
  const DisplaySettings s = dialog.settings();
  EXPECT_EQ(s.screenWidth, c.startSize.width);
  EXPECT_EQ(s.screenHeight, c.startSize.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogNoSelection, testing::ValuesIn(kNoSelectionCases),
                         test::CaseName());

TEST(SetupDialogNoSelection, ClearedSelectionFallsBackToo) {
  SetupDialog dialog(modesOf({mode32(1920, 1080), mode32(1024, 768)}));
  dialog.refreshResolutions();
  dialog.select(SetupList::Resolution, 0);
  // After clearing, 1024 x 768 is used because the list has it. Neither the first entry nor the
  // size last chosen, both 1920 x 1080, takes its place.
  dialog.select(SetupList::Resolution, -1);
  EXPECT_EQ(dialog.selection(SetupList::Resolution), -1);
  EXPECT_EQ(dialog.settings().screenWidth, 1024);
}

// ---- The banner ----

TEST(SetupBanner, FillsTheAskedSizeWithAnOpaquePicture) {
  const RgbaImage image = paintSetupBanner(303, 21);
  ASSERT_EQ(image.width, 303);
  ASSERT_EQ(image.height, 21);
  // Four bytes per pixel with no padding between rows, even at an odd width: 303 * 21 * 4 = 25452.
  ASSERT_EQ(image.pixels.size(), size_t(303 * 21 * 4));
  bool opaque = true;
  bool varied = false;
  // Each step is one pixel, with alpha in its fourth byte. One differing first or third channel is
  // enough to show that the picture is not a single flat colour.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    opaque = opaque && image.pixels[i + 3] == 255;
    varied = varied || image.pixels[i] != image.pixels[0] || image.pixels[i + 2] != image.pixels[2];
  }
  EXPECT_TRUE(opaque);
  EXPECT_TRUE(varied);
}

TEST(SetupBanner, SizeWithoutPixelsGivesNoImage) {
  // A zero or negative side must give an empty picture; a negative height must not reach the
  // buffer size, where it would turn into a huge unsigned number.
  EXPECT_TRUE(paintSetupBanner(0, 21).pixels.empty());
  EXPECT_TRUE(paintSetupBanner(303, -1).pixels.empty());
}

// ---- The primary display through SDL ----

TEST(PrimaryDisplayModes, DummyDriverOffersItsThirtyTwoBitMode) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The null check has to come first, since a std::string cannot be built from a null pointer.
  // With any other driver the modes depend on the machine, so the test is skipped, not failed.
  if (driver == nullptr || std::string(driver) != "dummy") {
    GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy (ctest sets it) to know the modes";
  }
  const std::vector<DisplayMode> modes = primaryDisplayModes();
  // Stops the test here if the list is empty, because the lines below read its first element.
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes[0].width, 1024);
  EXPECT_EQ(modes[0].height, 768);
  EXPECT_EQ(modes[0].bitsPerPixel, 32);
}

}  // namespace
}  // namespace halvik
