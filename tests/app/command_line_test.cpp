// The player's command line: what each option sets, and usage errors (exit code 2).
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/version.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// Runs the parser as main would, with the program name in front. What it writes to the output
// stream is dropped, so tests of the help and version text call parseCommandLine themselves.
CommandLine parse(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
  std::vector<const char*> argv = {"halvik"};
  // The pointers borrow from arguments, which stays alive and unchanged until the parser has
  // returned.
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CommandLine line = parseCommandLine(int(argv.size()), argv.data(), out, err);
  // Assigned, not appended: a string reused for a second call holds only that call's errors.
  if (errors != nullptr) *errors = err.str();
  return line;
}

// One accepted command line. The check is a function, so each case looks only at the fields its
// options should set, whichever part of CommandLine they are in.
struct ValidCase {
  const char* name;
  std::vector<std::string> arguments;
  std::function<void(const CommandLine&)> check;
};

class ValidCommandLine : public testing::TestWithParam<ValidCase> {};

// An accepted line must leave the error stream empty as well as set its fields. This holds for
// --help and --version too, so their text may not go there.
TEST_P(ValidCommandLine, SetsTheChoices) {
  std::string errors;
  const CommandLine line = parse(GetParam().arguments, &errors);
  EXPECT_EQ(errors, "");
  GetParam().check(line);
}

// The cases cover defaults, single options and combinations. A changed default has to be changed
// here, and for the size and frame rate also in the help test below, which looks for the same
// numbers in words.
const ValidCase kValidCases[] = {
    {"NoArgumentsAsksTheDialog",
     {},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Play);
       // With no display choice on the command line, the dialog is what settles them; the cases
       // below show which options make it unnecessary.
       EXPECT_TRUE(l.player.askForSettings);
       EXPECT_EQ(l.player.musicPath, "");  // looked for when playing
       EXPECT_FALSE(l.player.verbose);
     }},
    {"WindowedSkipsTheDialogAndKeepsTheOtherDefaults",
     {"--windowed"},
     [](const CommandLine& l) {
       EXPECT_FALSE(l.player.askForSettings);
       EXPECT_FALSE(l.player.settings.fullscreen);
       EXPECT_EQ(l.player.settings.screenWidth, 1024);
       EXPECT_EQ(l.player.settings.screenHeight, 768);
       EXPECT_EQ(l.player.settings.multisampleCount, 2);
       EXPECT_EQ(l.player.settings.quality, 1);
       EXPECT_TRUE(l.player.settings.msLinear);
       // Comparing the bits demands the exact float: 0x3FAAAAAB is the one nearest to 4/3, and a
       // ratio computed one rounding step away would fail.
       EXPECT_EQ(std::bit_cast<uint32_t>(l.player.settings.aspectRatio), 0x3FAAAAABu);
     }},
    {"EveryDisplayChoice",
     {"--fullscreen", "--size", "1280x720", "--quality", "high", "--samples", "0", "--aspect",
      "16:9", "--mslinear", "off"},
     [](const CommandLine& l) {
       const DisplaySettings& s = l.player.settings;
       EXPECT_FALSE(l.player.askForSettings);
       EXPECT_TRUE(s.fullscreen);
       EXPECT_EQ(s.screenWidth, 1280);
       EXPECT_EQ(s.screenHeight, 720);
       // The quality words become numbers: low is 0 and high is 2, with 1 as the default seen
       // above.
       EXPECT_EQ(s.quality, 2);
       EXPECT_EQ(s.multisampleCount, 0);
       // The float nearest to 16/9, about 1.7777778.
       EXPECT_EQ(std::bit_cast<uint32_t>(s.aspectRatio), 0x3FE38E39u);
       EXPECT_FALSE(s.msLinear);
     }},
    {"AspectRatiosAsTheDialogListsThem",
     {"--aspect", "16:10"},
     [](const CommandLine& l) {
       // The float nearest to 16/10, that is 1.6.
       EXPECT_EQ(std::bit_cast<uint32_t>(l.player.settings.aspectRatio), 0x3FCCCCCDu);
     }},
    {"SizeAloneTakesTheNearestAspect",
     {"--size", "1280x720"},
     [](const CommandLine& l) {
       // 1280 / 720 is 1.777..., so the result has the same bits as an explicit 16:9.
       EXPECT_EQ(std::bit_cast<uint32_t>(l.player.settings.aspectRatio), 0x3FE38E39u);
     }},
    {"AspectWinsOverTheSize",
     {"--size", "1280x720", "--aspect", "4:3"},
     [](const CommandLine& l) {
       // The size alone would have given 16:9; the explicit 4:3 must replace it, not be adjusted
       // to fit.
       EXPECT_EQ(std::bit_cast<uint32_t>(l.player.settings.aspectRatio), 0x3FAAAAABu);
     }},
    {"ExportSizeAloneTakesTheNearestAspect",
     {"--export", "a.mkv", "--size", "1920x1200"},
     [](const CommandLine& l) {
       // 1920 / 1200 is 1.6, hence 16:10. The derived aspect has to reach the export's own
       // settings, which are separate from the player's.
       EXPECT_EQ(std::bit_cast<uint32_t>(l.exporting.settings.aspectRatio), 0x3FCCCCCDu);
     }},
    {"MusicAndVerboseAloneStillAskTheDialog",
     {"--music", "other.ogg", "--verbose"},
     [](const CommandLine& l) {
       // Neither option says anything about the display, so the dialog still has its questions to
       // ask.
       EXPECT_TRUE(l.player.askForSettings);
       EXPECT_EQ(l.player.musicPath, "other.ogg");
       EXPECT_TRUE(l.player.verbose);
     }},
    {"ExportWithDefaults",
     {"--export", "out/demo.mkv"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Export);
       EXPECT_EQ(l.exporting.kind, ExportKind::Video);
       EXPECT_EQ(l.exporting.path, "out/demo.mkv");
       EXPECT_EQ(l.exporting.fps, 60);
       // The ends of the range stay unset instead of becoming 0, so an export without a range can
       // be told from one with an explicit --from 0.
       EXPECT_FALSE(l.exporting.from.has_value());
       EXPECT_FALSE(l.exporting.to.has_value());
       EXPECT_EQ(l.exporting.settings.screenWidth, 1024);
       EXPECT_EQ(l.exporting.settings.screenHeight, 768);
       EXPECT_EQ(l.exporting.encoderPreset, "medium");
       EXPECT_EQ(l.exporting.encoderQuality, 18);
     }},
    {"ExportWithAFasterEncoder",
     {"--export", "a.mkv", "--encoder-preset", "veryfast", "--encoder-quality", "23"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.exporting.encoderPreset, "veryfast");
       EXPECT_EQ(l.exporting.encoderQuality, 23);
     }},
    {"ExportARange",
     {"--export", "a.mp4", "--fps", "30", "--from", "2.5", "--to", "4", "--size", "320x240",
      "--quality", "low"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.exporting.fps, 30);
       // Comparing an optional with a plain number also fails when the optional is empty, so no
       // separate has_value check is needed.
       EXPECT_EQ(l.exporting.from, 2.5);
       EXPECT_EQ(l.exporting.to, 4.0);
       EXPECT_EQ(l.exporting.settings.screenWidth, 320);
       EXPECT_EQ(l.exporting.settings.quality, 0);
     }},
    {"ExportAChunk",
     {"--export", "part.mp4", "--chunk", "3/8", "--to", "10"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.exporting.kind, ExportKind::Video);
       // The index is kept as typed, counted from 1: 3/8 is the third of eight parts.
       // chunkFrameRange takes it in the same form.
       EXPECT_EQ(l.exporting.chunkIndex, 3);
       EXPECT_EQ(l.exporting.chunkCount, 8);
     }},
    {"FramesOfAChunk",
     {"--frames", "shots", "--chunk=1/1"},
     [](const CommandLine& l) {
       // The value is joined with an equals sign here, so both ways of writing an option are
       // covered. A count of 1 is a chunk that was asked for, while the next case expects 0 when
       // --chunk is absent.
       EXPECT_EQ(l.exporting.kind, ExportKind::Frames);
       EXPECT_EQ(l.exporting.chunkIndex, 1);
       EXPECT_EQ(l.exporting.chunkCount, 1);
     }},
    {"NoChunkIsTheWholeRange",
     {"--export", "a.mkv"},
     [](const CommandLine& l) { EXPECT_EQ(l.exporting.chunkCount, 0); }},
    {"Frames",
     {"--frames", "shots", "--to", "1"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.exporting.kind, ExportKind::Frames);
       EXPECT_EQ(l.exporting.path, "shots");
     }},
    {"Screenshot",
     {"--at", "12.5", "--screenshot", "s.png", "--music", "m.ogg"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Export);
       EXPECT_EQ(l.exporting.kind, ExportKind::Screenshot);
       // The time comes before --screenshot on this command line, so the need for --at may not
       // depend on the order of the options.
       EXPECT_EQ(l.exporting.at, 12.5);
       EXPECT_EQ(l.exporting.musicPath, "m.ogg");
     }},
    {"WatchAProject",
     {"--project", HALVIK_SOURCE_PATH "/content/project.yaml", "--watch", "--windowed"},
     [](const CommandLine& l) {
       // Watching is not a mode of its own: it is playing with watchPath set to the project.
       EXPECT_EQ(l.mode, RunMode::Play);
       EXPECT_EQ(l.player.watchPath, HALVIK_SOURCE_PATH "/content/project.yaml");
       EXPECT_FALSE(l.player.askForSettings);
     }},
    {"SyncWithoutAnEndpointIsTheDefaultEditor",
     {"--project", HALVIK_SOURCE_PATH "/content/project.yaml", "--watch", "--sync"},
     [](const CommandLine& l) {
       // Reading an empty optional is undefined, so the ASSERT leaves the function before the next
       // line if no value was stored.
       ASSERT_TRUE(l.player.sync.has_value());
       EXPECT_EQ(*l.player.sync, "");
     }},
    {"SyncToAPort",
     {"--project", HALVIK_SOURCE_PATH "/content/project.yaml", "--watch", "--sync", "1339"},
     [](const CommandLine& l) { EXPECT_EQ(l.player.sync, std::optional<std::string>("1339")); }},
    {"PlayWithoutWatching",
     {"--project", HALVIK_SOURCE_PATH "/content/project.yaml"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Play);
       EXPECT_EQ(l.player.watchPath, "");
     }},
    {"BenchmarkHeadlessByDefault",
     {"--benchmark", "--size", "320x240", "--fps", "30", "--to", "2", "--quality", "low"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Benchmark);
       // Without --windowed a benchmark opens no window, unlike playing, where the option only
       // picks windowed over fullscreen and skips the dialog.
       EXPECT_FALSE(l.benchmark.windowed);
       EXPECT_EQ(l.benchmark.fps, 30);
       EXPECT_EQ(l.benchmark.to, 2.0);
       EXPECT_FALSE(l.benchmark.from.has_value());
       EXPECT_EQ(l.benchmark.settings.screenWidth, 320);
       EXPECT_EQ(l.benchmark.settings.quality, 0);
       EXPECT_EQ(l.benchmark.jsonPath, "");
     }},
    {"BenchmarkInAWindowWithJson",
     {"--benchmark", "--windowed", "--benchmark-json", "out/b.json"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Benchmark);
       EXPECT_TRUE(l.benchmark.windowed);
       EXPECT_EQ(l.benchmark.fps, 60);
       EXPECT_EQ(l.benchmark.jsonPath, "out/b.json");
     }},
    {"MuteAndSoloRepeatable",
     {"--mute", "2", "--mute", "flash", "--solo", "picture", "--windowed"},
     [](const CommandLine& l) {
       // Repeated options add up in the order given. Values stay text, so "2" and "flash" share
       // one list and telling a number from a name is left to later code.
       EXPECT_EQ(l.run.tracks.mute, (std::vector<std::string>{"2", "flash"}));
       EXPECT_EQ(l.run.tracks.solo, (std::vector<std::string>{"picture"}));
       EXPECT_EQ(l.player.tracks.mute, l.run.tracks.mute);  // a watched project applies them
       EXPECT_FALSE(l.player.askForSettings);
     }},
    {"HelpEndsWithZero",
     {"--help"},
     [](const CommandLine& l) {
       // Exit tells the caller to stop at once with exitCode; the same mode serves usage errors,
       // with 2 in place of 0.
       EXPECT_EQ(l.mode, RunMode::Exit);
       EXPECT_EQ(l.exitCode, 0);
     }},
    {"VersionEndsWithZero",
     {"--version"},
     [](const CommandLine& l) {
       EXPECT_EQ(l.mode, RunMode::Exit);
       EXPECT_EQ(l.exitCode, 0);
     }},
};
// GoogleTest needs the names from the generator to be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ValidCommandLine, testing::ValuesIn(kValidCases), test::CaseName());

// The aspect a size alone chose is said with --verbose, and only then.
TEST(CommandLineAspect, VerboseSaysWhichTheSizeChose) {
  // Shared by both calls; parse overwrites it each time.
  std::string errors;
  parse({"--size", "1440x900", "--verbose"}, &errors);
  // 1440 / 900 is exactly 1.6, so 16:10 is the expected choice. The whole text is compared, so a
  // further line would fail the test.
  EXPECT_EQ(errors, "halvik: aspect 16:10, the nearest to 1440x900 (--aspect chooses another)\n");
  parse({"--size", "1440x900", "--aspect", "4:3", "--verbose"}, &errors);
  // An explicit aspect leaves nothing to report, even with --verbose.
  EXPECT_EQ(errors, "");
}

// One rejected command line. The message is only a fragment, such as the option, the refused value
// or a few telling words, so the rest of the sentence can be reworded without touching the case.
struct ErrorCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;  // part of the error line
};

class BadCommandLine : public testing::TestWithParam<ErrorCase> {};

// As GNU tools do: one line naming the problem, one pointing to --help, exit code 2.
TEST_P(BadCommandLine, NamesTheProblemInOneLineAndEndsWithTwo) {
  std::string errors;
  const CommandLine line = parse(GetParam().arguments, &errors);
  EXPECT_EQ(line.mode, RunMode::Exit);
  EXPECT_EQ(line.exitCode, 2);
  const size_t firstEnd = errors.find('\n');
  // Must stop the test here: with npos, firstEnd + 1 wraps round to 0 and the last check would
  // compare the whole text.
  ASSERT_NE(firstEnd, std::string::npos) << errors;
  const std::string problem = errors.substr(0, firstEnd);
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(problem.rfind("halvik: ", 0), 0u) << errors;
  EXPECT_NE(problem.find(GetParam().message), std::string::npos) << errors;
  // Everything after the first line has to equal the hint, so a second problem line or a missing
  // final newline fails.
  EXPECT_EQ(errors.substr(firstEnd + 1), "Try 'halvik --help' for more information.\n");
}

// The cases cover values out of range or with trailing text, options that exclude each other and
// options that need another. Equal --from and --to are refused because the end is not part of the
// range, which would hold no frame. Some cases break two rules at once: --watch with --export also
// lacks --project, yet the exclusion is what must be reported.
const ErrorCase kErrorCases[] = {
    {"UnknownOption", {"--project", "x.hvk"}, "--project"},
    {"SizeWithoutHeight", {"--size", "1024"}, "WIDTHxHEIGHT"},
    {"SizeZero", {"--size", "0x768"}, "WIDTHxHEIGHT"},
    {"SizeTrailingText", {"--size", "640x480px"}, "WIDTHxHEIGHT"},
    {"QualityUnknown", {"--quality", "ultra"}, "ultra"},
    {"SamplesThree", {"--samples", "3"}, "3"},
    {"AspectUnknown", {"--aspect", "3:2"}, "3:2"},
    {"MsLinearYes", {"--mslinear", "yes"}, "yes"},
    {"WindowedAndFullscreen", {"--windowed", "--fullscreen"}, "excludes"},
    {"ExportOtherContainer", {"--export", "a.avi"}, ".mkv or .mp4"},
    {"ExportOddSize", {"--export", "a.mkv", "--size", "321x240"}, "even"},
    {"ExportAndFrames", {"--export", "a.mkv", "--frames", "d"}, "excludes"},
    {"ScreenshotWithoutTime", {"--screenshot", "s.png"}, "--at"},
    {"RangeWithoutOutput", {"--from", "1"}, "need --export, --frames or --benchmark"},
    {"EmptyRange", {"--export", "a.mkv", "--from", "3", "--to", "3"}, "later than --from"},
    {"FpsZero", {"--export", "a.mkv", "--fps", "0"}, "--fps"},
    {"NegativeFrom", {"--export", "a.mkv", "--from", "-1"}, "--from"},
    {"EncoderPresetUnknown", {"--export", "a.mkv", "--encoder-preset", "quick"}, "quick"},
    {"EncoderQualityAboveTheScale", {"--export", "a.mkv", "--encoder-quality", "52"}, "52"},
    {"EncoderPresetWithoutAVideo", {"--frames", "d", "--encoder-preset", "fast"}, "--export"},
    {"ChunkZero", {"--export", "a.mkv", "--chunk", "0/4"}, "K/N"},
    {"ChunkPastTheCount", {"--export", "a.mkv", "--chunk", "5/4"}, "K/N"},
    {"ChunkWithoutCount", {"--export", "a.mkv", "--chunk", "2"}, "K/N"},
    {"ChunkTrailingText", {"--export", "a.mkv", "--chunk", "1/4x"}, "K/N"},
    {"ChunkNegative", {"--export", "a.mkv", "--chunk", "-1/4"}, "K/N"},
    {"ChunkWithoutOutput", {"--chunk", "1/2"}, "--chunk needs --export or --frames"},
    {"ChunkOfAScreenshot", {"--screenshot", "s.png", "--at", "1", "--chunk", "1/2"}, "--chunk"},
    {"WatchWithoutProject", {"--watch"}, "--watch needs --project"},
    {"SyncWithoutWatch",
     {"--project", HALVIK_SOURCE_PATH "/content/project.yaml", "--sync"},
     "--sync needs --watch"},
    {"SyncToABadPort",
     {"--project", HALVIK_SOURCE_PATH "/content/project.yaml", "--watch", "--sync",
      "localhost:99999"},
     "expected [HOST:]PORT"},
    {"WatchAndExport", {"--watch", "--export", "a.mkv"}, "excludes"},
    {"WatchAndScreenshot", {"--screenshot", "s.png", "--at", "1", "--watch"}, "excludes"},
    {"BenchmarkAndFrames", {"--benchmark", "--frames", "d"}, "excludes"},
    {"BenchmarkJsonWithoutBenchmark", {"--benchmark-json", "b.json"}, "--benchmark"},
    {"BenchmarkAndWatch", {"--benchmark", "--watch"}, "excludes"},
};
INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLine, testing::ValuesIn(kErrorCases), test::CaseName());

}  // namespace
}  // namespace halvik

namespace halvik {
namespace {

// The version line names the release and the revision the build was made from, which the
// build stamps (a 12-digit abbreviated commit, "-dirty" with uncommitted changes).
TEST(CommandLineVersion, NamesTheVersionAndTheSourceRevision) {
  // Calls the parser directly, because the text under test goes to the output stream, which parse
  // drops.
  std::vector<const char*> argv = {"halvik", "--version"};
  std::ostringstream out, err;
  parseCommandLine(int(argv.size()), argv.data(), out, err);
  // The literals around the version macro are joined by the compiler, so the macro must itself be
  // a string literal. The line is compared whole, newline included.
  EXPECT_EQ(out.str(), "halvik " HALVIK_EXPECTED_VERSION " (revision " +
                           std::string(sourceRevision()) + ")\n");
  // A source archive has no history to name (the build then says "unknown").
  if (!std::filesystem::exists(HALVIK_SOURCE_PATH "/.git")) return;
  // regex_match has to cover the whole string, so a longer hash or any other suffix fails.
  EXPECT_TRUE(std::regex_match(sourceRevision(), std::regex("[0-9a-f]{12}(-dirty)?")))
      << sourceRevision();
}

// Checks the help by fragments, not as a whole, so that options can be added or reworded freely
// while the headings, key facts and line width are kept.
TEST(CommandLineHelp, GroupsTheOptionsAndStatesDefaultsInWords) {
  std::vector<const char*> argv = {"halvik", "--help"};
  std::ostringstream out, err;
  parseCommandLine(int(argv.size()), argv.data(), out, err);
  const std::string help = out.str();
  // The leading newline pins a heading to the start of a line; the last entry has none and may
  // stand anywhere.
  for (const char* heading :
       {"\nDisplay", "\nExport", "\nAuthoring", "Keys while the demo plays"}) {
    EXPECT_NE(help.find(heading), std::string::npos) << heading << " in\n" << help;
  }
  // These repeat defaults that the cases above check as numbers, 1024x768 and 60, so the help
  // cannot drift away from them unnoticed.
  for (const char* words : {"(default 1024x768)", "(default 60)", "--watch", "--benchmark-json",
                            "Space", "Page Up", "Escape", "a bar is 2 s"}) {
    EXPECT_NE(help.find(words), std::string::npos) << words << " in\n" << help;
  }
  // The parser's own notation stays out of the help.
  for (const char* notation : {"TEXT", "INT", "FLOAT", "REQUIRED", "Excludes", "Needs", ":{"}) {
    // The search minds case and ignores word borders: "needs" in a sentence is fine, but a
    // capitalised "Needs" or a word such as "HINT", which contains "INT", fails.
    EXPECT_EQ(help.find(notation), std::string::npos) << notation << " in\n" << help;
  }
  size_t longest = 0;
  // Walks the text line by line. For "ab\ncde" the lines end at 2 and 6, giving lengths 2 and 3;
  // then at becomes 7, past the size of 6, and the loop stops.
  for (size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    // A last line without a newline ends with the text, so it is measured too.
    if (end == std::string::npos) end = help.size();
    // The newline is not counted. The length is in bytes, so a character outside ASCII counts more
    // than once.
    longest = std::max(longest, end - at);
  }
  // A line of exactly 80 still passes.
  EXPECT_LE(longest, 80u) << "lines fit a terminal";
}

}  // namespace
}  // namespace halvik
