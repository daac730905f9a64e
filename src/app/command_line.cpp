// The player's command line, parsed with CLI11 (see command_line.h): the options are declared
// group by group, in the order --help lists them; the parsed values then become a CommandLine
// (the checks the parser cannot make, the defaults, the mode).
#include "app/command_line.h"

#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/display_options.h"
#include "app/version.h"
#include "core/display_settings.h"
#include "project/project_file.h"
#include "sync/tracker_link.h"

namespace halvik {

namespace {

// Turns the arguments into one CommandLine in two stages that share a single ParsedOptions. First
// the add functions bind options to its fields and keep the option pointers; addOptionRules then
// links those pointers, so it has to run after them, and the parser fills the fields. Next
// commandLineOf checks combinations, builds the settings shared by all modes, and copies them into
// the options of the one mode that was chosen. Nothing here ends the process: help, version and
// usage errors come back as a CommandLine in mode Exit, with code 2 for a usage error.
constexpr int kUsageError = 2;
constexpr int kMaxChunks = 1000000;

constexpr const char* kKeysHelp =
    "Keys while the demo plays in a window:\n"
    "  Space          pause and resume picture and music together\n"
    "  Left, Right    one second back or on; with Shift to the bar start before\n"
    "                 or after (the project's tempo; without one a bar is 2 s)\n"
    "  Page Up, Down  the previous or next clip start of the first track\n"
    "  Home           back to second 0\n"
    "  S              with --sync: write the editor's keys into the project\n"
    "  L              loop: the first press marks the start, the second the\n"
    "                 end, the third clears the loop\n"
    "  O              the overlay: time, bar:beat, part, active clips and their\n"
    "                 operators, frame rate and times, loop marks (on with --watch)\n"
    "  F              fullscreen on and off\n"
    "  Escape         end at once\n"
    "\n"
    "Parts (the overlay, --benchmark) are those the project names; a project that\n"
    "names none has a part per clip of its first track, named after its operator.\n";

// K/N with 1 <= K <= N: the K-th of N chunks of an export.
bool parseChunk(const std::string& text, int& index, int& count) {
  int k = 0, n = 0, used = 0;
  // sscanf's return value does not count %n, so 2 means both numbers were read, and used then
  // holds how many characters that took. Comparing it with the length refuses trailing text:
  // "2/5x" stops at 3 of 4 characters.
  if (std::sscanf(text.c_str(), "%d/%d%n", &k, &n, &used) != 2 || size_t(used) != text.size()) {
    return false;
  }
  // The outputs are written only after this test, so a refused text leaves the caller's values as
  // they were. "3/8" yields 3 and 8, the index counting from 1; "0/8" and "9/8" are refused.
  if (k < 1 || n < 1 || k > n || n > kMaxChunks) return false;
  index = k;
  count = n;
  return true;
}

// CLI11 takes an empty string from a validator as acceptance and any other string as the error
// message. The parsed numbers are dropped here; runOptionsOf parses the same text again, relying
// on this check having passed.
const CLI::Validator kChunkValidator(
    [](std::string& text) -> std::string {
      int k = 0, n = 0;
      return parseChunk(text, k, n)
                 ? std::string()
                 : "expected K/N with 1 <= K <= N <= " + std::to_string(kMaxChunks) + ", got " +
                       text;
    },
    "");

// A choice among words; the help lists them itself (validators add no notation).
CLI::Validator oneOf(std::vector<std::string> words) {
  return CLI::IsMember(std::move(words)).description("");
}

// Breaks text at spaces into lines of at most width characters (a longer word stays whole).
std::string wrapText(const std::string& text, size_t width) {
  std::string out;
  size_t lineLength = 0;
  size_t at = 0;
  while (at < text.size()) {
    // find returns npos after the last space, and min turns that into the end of the text, so the
    // last word needs no special case.
    const size_t end = std::min(text.find(' ', at), text.size());
    const size_t length = end - at;
    // The 1 is the space that would join the word to the line. With width 10, "aaaa bbbb cccc"
    // keeps two words (4 + 1 + 4 = 9), then breaks, as 9 + 1 + 4 = 14 is too long. An empty line
    // takes a word of any length, which is what keeps a long word whole.
    if (lineLength > 0 && lineLength + 1 + length > width) {
      out += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      out += ' ';
      ++lineLength;
    }
    out.append(text, at, length);
    lineLength += length;
    // Steps over the space itself; after the last word this lies past the end of the text and
    // finishes the loop.
    at = end + 1;
  }
  return out;
}

// Help without the parser's notation: a value's placeholder, then the description (which
// states the default), wrapped to the terminal's customary 80 columns; one blank line between
// groups.
class HelpFormatter : public CLI::Formatter {
 public:
  // Descriptions start at this column, so make_option_desc has 80 - 32 = 48 characters per line.
  // The constructor hands the same value to the base class, and the two must agree or the wrapped
  // text would not fit the width.
  static constexpr size_t kColumn = 32;
  static constexpr size_t kWidth = 80;

  HelpFormatter() { column_width(kColumn); }

  // An option without option_text, such as a flag, shows nothing after its name. The base class
  // would fall back to the type name, the default and the needs and excludes lists here.
  std::string make_option_opts(const CLI::Option* option) const override {
    const std::string& text = option->get_option_text();
    return text.empty() ? std::string() : " " + text;
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return wrapText(option->get_description(), kWidth - kColumn);
  }
  std::string make_description(const CLI::App* app) const override {
    return wrapText(app->get_description(), kWidth) + "\n\n";
  }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    return CLI::Formatter::make_usage(app, std::move(name)) + "\n";
  }
  // make_option is the base class's; it lays out the names and calls the two overrides above for
  // the placeholder and the wrapped description.
  std::string make_group(std::string group, bool isPositional,
                         std::vector<const CLI::Option*> options) const override {
    std::string out = group + ":\n";
    for (const CLI::Option* option : options) out += make_option(option, isPositional);
    return out;
  }
};

// The first line of a parser message (some span several).
std::string firstLine(const std::string& message) {
  // Without a line break, find gives npos and substr returns the whole message.
  return message.substr(0, message.find('\n'));
}

// The one way out for bad usage, whether the parser, combinationProblem or videoProblem found it.
// It prints the message with a hint and returns a result whose other fields keep their defaults,
// so callers return it directly.
CommandLine usageError(std::ostream& err, const std::string& message) {
  err << "halvik: " << firstLine(message) << "\n"
      << "Try 'halvik --help' for more information.\n";
  CommandLine result;
  result.mode = RunMode::Exit;
  result.exitCode = kUsageError;
  return result;
}

// ---- The options ----

// What the command line gave: every option's value, and the options themselves where the
// checks and defaults ask whether one was given at all.
struct ParsedOptions {
  DisplayOptions display;
  // Content
  std::string projectPath, music;
  TrackSelection tracks;
  // Export
  std::string exportPath, framesDir, screenshot, chunk;
  double at = 0.0, from = 0.0, to = 0.0;
  int fps = 60;
  // The encoder defaults come from ExportOptions, but the help texts of --encoder-preset and
  // --encoder-quality spell them out as fixed words. A changed default has to be changed there
  // too, as does the 60 of fps.
  std::string encoderPreset = ExportOptions{}.encoderPreset;
  int encoderQuality = ExportOptions{}.encoderQuality;
  // These point at options owned by the CLI::App, so they may be used only while the app in
  // parseCommandLine lives. They are null until the add functions have run.
  CLI::Option *exportOption = nullptr, *framesOption = nullptr, *screenshotOption = nullptr;
  CLI::Option *atOption = nullptr, *fpsOption = nullptr, *fromOption = nullptr;
  CLI::Option *toOption = nullptr, *chunkOption = nullptr;
  int reportFd = -1;
  CLI::Option* reportOption = nullptr;
  // Authoring
  bool watch = false, benchmark = false, verbose = false, plan = false;
  std::string benchmarkJson;
  CLI::Option *watchFlag = nullptr, *benchmarkFlag = nullptr, *jsonOption = nullptr;
  std::string sync;
  CLI::Option* syncOption = nullptr;

  // True when an output path was given, which commandLineOf takes as export mode. A benchmark is
  // not counted, although it too runs without a window by default.
  bool headless() const { return !exportPath.empty() || !framesDir.empty() || !screenshot.empty(); }
};

// The value alone cannot tell a default from the same value typed out: --fps 60 and no --fps both
// leave 60 in the field.
bool given(const CLI::Option* option) {
  return option->count() > 0;
}

void addDisplayOptions(CLI::App& app, ParsedOptions& o) {
  o.display.addTo(app, DisplayOptions::Set::Player, "Window or frame size (default 1024x768)",
                  "Display (any of these skips the setup dialog)");
}

void addContentOptions(CLI::App& app, ParsedOptions& o) {
  const std::string content = "Content";
  app.add_option("--project", o.projectPath,
                 "Play this project (a binary stream or a text project) instead of the "
                 "built-in one; it is checked first")
      ->check(CLI::ExistingFile.description(""))
      ->option_text("FILE")
      ->group(content);
  // Unlike its neighbours, this option stores nothing in ParsedOptions: its callback registers the
  // folders during parsing, before commandLineOf runs. The list is repeatable because take_all
  // gathers the values of all occurrences, while expected(1) lets each occurrence take one word
  // instead of swallowing the words after it.
  app.add_option_function<std::vector<std::string>>(
         "--allow-folder",
         [](const std::vector<std::string>& folders) {
           for (const std::string& folder : folders) allowProjectFolder(folder);
         },
         "Let a text project read the files of this folder too (includes, text files and "
         "meshes outside the project's folder are refused otherwise; repeatable)")
      ->check(CLI::ExistingDirectory.description(""))
      ->option_text("FOLDER")
      ->expected(1)
      ->take_all()
      ->group(content);
  app.add_option("--mute", o.tracks.mute,
                 "Leave out the clips of this track (a track name or a number from 1; "
                 "repeatable)")
      ->expected(1)
      ->take_all()
      ->option_text("TRACK")
      ->group(content);
  app.add_option("--solo", o.tracks.solo,
                 "Play only this track (repeatable); the others keep their render targets and "
                 "clip times")
      ->expected(1)
      ->take_all()
      ->option_text("TRACK")
      ->group(content);
  app.add_option("--music", o.music,
                 "The soundtrack, over a text project's own music: (default for the built-in "
                 "demo: xv-halvik.ogg in this folder, else the one installed with the player)")
      ->option_text("FILE")
      ->group(content);
}

void addExportOptions(CLI::App& app, ParsedOptions& o) {
  const std::string exporting = "Export (headless, no window needed)";
  o.exportOption =
      app.add_option("--export", o.exportPath, "Render into a video file (needs ffmpeg)")
          ->option_text("FILE.mkv|FILE.mp4")
          ->group(exporting);
  o.framesOption =
      app.add_option("--frames", o.framesDir, "Render into numbered PNG files in this folder")
          ->option_text("DIR")
          ->group(exporting);
  o.screenshotOption =
      app.add_option("--screenshot", o.screenshot, "Render the frame at --at into a PNG file")
          ->option_text("FILE.png")
          ->group(exporting);
  o.atOption = app.add_option("--at", o.at, "Play position of the screenshot")
                   ->check(CLI::NonNegativeNumber.description(""))
                   ->option_text("SECONDS")
                   ->group(exporting);
  // The lower bound matters beyond taste: frame n is drawn at n / fps, so zero must never get
  // through.
  o.fpsOption = app.add_option("--fps", o.fps,
                               "Frame rate of --export, --frames and --benchmark (default 60)")
                    ->check(CLI::Range(1, 1000).description(""))
                    ->option_text("N")
                    ->group(exporting);
  o.fromOption = app.add_option("--from", o.from, "Start of the rendered range (default 0)")
                     ->check(CLI::NonNegativeNumber.description(""))
                     ->option_text("SECONDS")
                     ->group(exporting);
  o.toOption =
      app.add_option("--to", o.to, "End of the rendered range (default: the end of the demo)")
          ->check(CLI::NonNegativeNumber.description(""))
          ->option_text("SECONDS")
          ->group(exporting);
  o.chunkOption =
      app.add_option("--chunk", o.chunk,
                     "Render only the K-th of N consecutive parts of the range, as equal as whole "
                     "frames allow, and a video without sound: the parts join into the whole "
                     "(halvik-tool farm)")
          ->check(kChunkValidator)
          ->option_text("K/N")
          ->group(exporting);
  // The accepted words come straight from kEncoderPresets, so a preset added there is accepted
  // here without a change; the placeholder only hints at the list.
  auto* presetOption =
      app.add_option("--encoder-preset", o.encoderPreset,
                     "Video encoder speed, fastest to smallest file (default medium)")
          ->check(oneOf(
              std::vector<std::string>(std::begin(kEncoderPresets), std::end(kEncoderPresets))))
          ->option_text("ultrafast|...|medium|...|veryslow")
          ->group(exporting);
  auto* encoderQualityOption =
      app.add_option("--encoder-quality", o.encoderQuality,
                     "Video quality of --export as a CRF, 0 (lossless) .. 51 (default 18, "
                     "visually lossless; higher is smaller and worse)")
          ->check(CLI::Range(0, 51).description(""))
          ->option_text("CRF")
          ->group(exporting);
  o.reportOption =
      app.add_option("--report-fd", o.reportFd,
                     "Also write the export's progress and outcome as JSON lines on this open "
                     "file descriptor, for programs that drive the player (1: standard output)")
          ->check(CLI::Validator(
              [](std::string& text) -> std::string {
                const int fd = std::atoi(text.c_str());
                // F_GETFD merely reads the descriptor's flags and fails with -1 when the number is
                // not open. A descriptor the calling program forgot to pass on is thus reported as
                // a usage error before any rendering starts.
                return fd >= 0 && fcntl(fd, F_GETFD) != -1 ? std::string()
                                                           : "not an open file descriptor: " + text;
              },
              ""))
          ->option_text("FD")
          ->group(exporting);
  // These two rules stand here rather than in addOptionRules because their option pointers are
  // local to this function.
  presetOption->needs(o.exportOption);
  encoderQualityOption->needs(o.exportOption);
}

void addAuthoringOptions(CLI::App& app, ParsedOptions& o) {
  const std::string authoring = "Authoring";
  o.watchFlag =
      app.add_flag("--watch", o.watch,
                   "Load the --project again whenever it changes on disk, at the same play "
                   "position; the overlay starts on, and the last frame stays at the end")
          ->group(authoring);
  o.benchmarkFlag =
      app.add_flag("--benchmark", o.benchmark,
                   "Draw every frame as fast as possible, without music (headless unless "
                   "--windowed), and print frame times per part and for the whole demo")
          ->group(authoring);
  o.jsonOption =
      app.add_option("--benchmark-json", o.benchmarkJson, "Also write the benchmark's results")
          ->option_text("FILE.json")
          ->group(authoring);
  // expected(0, 1) makes the value optional, so a bare --sync is valid. Later code therefore asks
  // given(o.syncOption) rather than looking at the text.
  o.syncOption = app.add_option("--sync", o.sync,
                                "With --watch: connect to a sync-tracker editor at [HOST:]PORT "
                                "(default 127.0.0.1:1338), whose keys drive the project's "
                                "{sync: TRACK} curves and whose rows and pauses move the player")
                     ->expected(0, 1)
                     ->option_text("[[HOST:]PORT]")
                     ->group(authoring);
  app.add_flag("--plan", o.plan,
               "Print the run plan as JSON (the soundtrack, the demo's length, the frames to "
               "render) and end, rendering nothing")
      ->group(authoring);
  app.add_flag("--verbose", o.verbose,
               "Print GL driver details, render diagnostics and transport actions")
      ->group(authoring);
}

// Added last, so that their group comes last.
void addOtherOptions(CLI::App& app) {
  // The CLI::App constructor has already registered a help flag. Setting it again removes that one
  // and adds a new one at the end, which is what moves it into this last group.
  app.set_help_flag("-h,--help", "Print this help and end")->group("Other");
  app.set_version_flag("--version", versionLine("halvik"),
                       "Print the version and the source revision, and end")
      ->group("Other");
}

// What may not be given together, and what needs what, across the groups.
void addOptionRules(const ParsedOptions& o) {
  // excludes works in both directions in CLI11, so each pair is named once: export with frames,
  // export with screenshot, and below, frames with screenshot.
  o.exportOption->excludes(o.framesOption)->excludes(o.screenshotOption);
  o.framesOption->excludes(o.screenshotOption);
  // needs works in one direction only, hence the two mirrored lines: a screenshot must say which
  // moment it shows, and --at has no meaning without one.
  o.screenshotOption->needs(o.atOption);
  o.atOption->needs(o.screenshotOption);
  for (CLI::Option* rangeOption : {o.fpsOption, o.fromOption, o.toOption}) {
    rangeOption->excludes(o.screenshotOption);
  }
  // Together with the rules above, this leaves at most one of export, frames, screenshot, watch
  // and benchmark. commandLineOf and exportOptionsOf pick a mode by testing these in turn and
  // depend on there being no overlap.
  for (CLI::Option* output : {o.exportOption, o.framesOption, o.screenshotOption}) {
    output->excludes(o.watchFlag)->excludes(o.benchmarkFlag);
  }
  o.watchFlag->excludes(o.benchmarkFlag);
  o.jsonOption->needs(o.benchmarkFlag);
}

// ---- From the options to a CommandLine ----

// What the parser's rules cannot say: combinations that depend on values and on the mode.
std::optional<std::string> combinationProblem(const ParsedOptions& o) {
  const bool ranged = given(o.fpsOption) || given(o.fromOption) || given(o.toOption);
  // Either of two options will do here, which needs cannot express, as it demands every option it
  // names. A screenshot or a benchmark leaves both paths empty, so --chunk is refused with them as
  // well.
  if (given(o.chunkOption) && o.exportPath.empty() && o.framesDir.empty()) {
    return "--chunk needs --export or --frames";
  }
  if (given(o.reportOption) && o.exportPath.empty() && o.framesDir.empty()) {
    return "--report-fd needs --export or --frames";
  }
  // Playing in a window has no use for a range or a frame rate. --plan is no exception: --plan
  // --fps 30 without an output or --benchmark is refused too.
  if (!o.headless() && !o.benchmark && ranged) {
    return "--fps, --from and --to need --export, --frames or --benchmark";
  }
  // Both must have been given, since the fields start at 0: with --from 10 alone, o.to is still 0
  // and the comparison would wrongly fail. Equal values are refused because the range would be
  // empty.
  if (given(o.fromOption) && given(o.toOption) && o.to <= o.from) {
    return "--to must be later than --from";
  }
  if (o.watch && o.projectPath.empty()) {
    return "--watch needs --project FILE (the project to watch)";
  }
  if (given(o.syncOption)) {
    if (!o.watch) return "--sync needs --watch (the editor drives a watched text project)";
    sync::Endpoint endpoint;
    std::string error;
    // The endpoint is parsed only to report a malformed one now; the result is dropped, and
    // playerOptionsOf passes on the original text.
    if (!sync::parseEndpoint(o.sync, endpoint, error)) return error;
  }
  return std::nullopt;
}

// The options every mode shares, with each display choice that was given in its place.
RunOptions runOptionsOf(const ParsedOptions& o) {
  RunOptions run;
  o.display.applyTo(run.settings);
  run.musicPath = o.music;
  run.fps = o.fps;
  // Copied only when given, so that otherwise the defaults of RunOptions stand and the zeros in
  // ParsedOptions are not mistaken for a choice.
  if (given(o.fromOption)) run.from = o.from;
  if (given(o.toOption)) run.to = o.to;
  // The return value can be ignored because kChunkValidator has already refused any text that
  // fails. "3/8" sets chunkIndex to 3 and chunkCount to 8.
  if (given(o.chunkOption)) parseChunk(o.chunk, run.chunkIndex, run.chunkCount);
  if (given(o.reportOption)) run.report = RunReport(o.reportFd);
  run.verbose = o.verbose;
  run.tracks = o.tracks;
  return run;
}

BenchmarkOptions benchmarkOptionsOf(const ParsedOptions& o, const RunOptions& run) {
  BenchmarkOptions b;
  // Assigns only the RunOptions part of the object; the benchmark's own fields keep their defaults
  // until set below. The player and export versions fill their shared part the same way.
  static_cast<RunOptions&>(b) = run;
  // Asking for fullscreen also means asking for a window, so either choice turns the headless
  // default off.
  b.windowed = o.display.windowed() || o.display.fullscreen();
  b.jsonPath = o.benchmarkJson;
  if (!o.projectPath.empty()) b.projectName = o.projectPath;
  return b;
}

PlayerOptions playerOptionsOf(const ParsedOptions& o, const RunOptions& run) {
  PlayerOptions p;
  static_cast<RunOptions&>(p) = run;
  // A single display option on the command line is enough to skip the setup dialog.
  p.askForSettings = !o.display.given();
  if (o.watch) p.watchPath = o.projectPath;
  if (given(o.syncOption)) p.sync = o.sync;
  return p;
}

// Expects headless() to be true: with neither a video path nor a frames folder, the last branch
// takes the run for a screenshot without checking. The encoder settings are copied for all three
// kinds, though the parser lets them be given only with --export.
ExportOptions exportOptionsOf(const ParsedOptions& o, const RunOptions& run) {
  ExportOptions e;
  static_cast<RunOptions&>(e) = run;
  e.encoderPreset = o.encoderPreset;
  e.encoderQuality = o.encoderQuality;
  if (!o.exportPath.empty()) {
    e.kind = ExportKind::Video;
    e.path = o.exportPath;
  } else if (!o.framesDir.empty()) {
    e.kind = ExportKind::Frames;
    e.path = o.framesDir;
  } else {
    e.kind = ExportKind::Screenshot;
    e.path = o.screenshot;
    e.at = o.at;
  }
  return e;
}

// What a video export asks of its file name and frame size.
std::optional<std::string> videoProblem(const ParsedOptions& o, const DisplaySettings& settings) {
  if (o.exportPath.empty()) return std::nullopt;
  // Only the last suffix counts and case matters: "demo.v2.mkv" passes, "demo.MKV" does not. A
  // file named just ".mkv" has no extension by the rules of std::filesystem and is refused as
  // well.
  const std::string extension = std::filesystem::path(o.exportPath).extension().string();
  if (extension != ".mkv" && extension != ".mp4") {
    return "--export: " + o.exportPath + ": the name must end in .mkv or .mp4";
  }
  // The video is encoded as 4:2:0, which halves both sides.
  if (settings.screenWidth % 2 != 0 || settings.screenHeight % 2 != 0) {
    // For example, 1025x768 is refused for its width. Frames and screenshots never get this far,
    // as the function returns at once without an --export path.
    return "--export: the video size must be even on both sides, got " +
           std::to_string(settings.screenWidth) + "x" + std::to_string(settings.screenHeight);
  }
  return std::nullopt;
}

CommandLine commandLineOf(const ParsedOptions& o, std::ostream& err) {
  // Comes before anything is built, so the functions below can rely on the combinations being
  // valid, for instance that a watched run has a project path.
  if (const auto problem = combinationProblem(o)) return usageError(err, *problem);
  CommandLine result;
  result.projectPath = o.projectPath;
  result.run = runOptionsOf(o);
  // Only a size without an aspect leaves the aspect to be derived from the size, so only then is
  // there a choice to report.
  if (o.verbose && o.display.sizeGiven() && !o.display.aspectGiven()) {
    const DisplaySettings& settings = result.run.settings;
    err << "halvik: aspect " << nearestAspectRatio(settings.screenWidth, settings.screenHeight).name
        << ", the nearest to " << o.display.size() << " (--aspect chooses another)\n";
  }
  if (o.benchmark) {
    result.mode = RunMode::Benchmark;
    result.benchmark = benchmarkOptionsOf(o, result.run);
  } else if (!o.headless()) {
    result.mode = RunMode::Play;
    result.player = playerOptionsOf(o, result.run);
  } else {
    // Checks the settings in result.run rather than the raw options, because the frame size is
    // known only once runOptionsOf has applied the display choices to the defaults.
    if (const auto problem = videoProblem(o, result.run.settings)) {
      return usageError(err, *problem);
    }
    result.mode = RunMode::Export;
    result.exporting = exportOptionsOf(o, result.run);
  }
  // Comes last so that a plan passes the same checks as the real run and its options are filled in
  // the same way. The mode found above becomes the purpose before Plan replaces it: --plan
  // --export a.mkv keeps the purpose of a video export.
  if (o.plan) {
    result.planPurpose = result.mode == RunMode::Benchmark ? RunPurpose::Benchmark
                         : result.mode == RunMode::Play    ? RunPurpose::Play
                                                           : runPurposeOf(result.exporting.kind);
    result.mode = RunMode::Plan;
  }
  return result;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  CLI::App app(
      "tavok::halvik: plays the demo in step with its soundtrack. Without display options a "
      "setup dialog asks for the display settings.",
      "halvik");
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(kKeysHelp);

  // The groups in the order --help lists them.
  ParsedOptions options;
  // From here on the parser holds references to the fields of options, so the object must stay
  // where it is until parsing is done.
  addDisplayOptions(app, options);
  addContentOptions(app, options);
  addExportOptions(app, options);
  addAuthoringOptions(app, options);
  addOtherOptions(app);
  addOptionRules(options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests are exceptions derived from CLI::ParseError, so their handlers
    // must precede the general one, which would report them as usage errors. exit prints the text
    // to out; its return value is not needed, as exitCode keeps its default.
    app.exit(e, out, err);
    return CommandLine{.mode = RunMode::Exit};
  } catch (const CLI::CallForVersion& e) {
    app.exit(e, out, err);
    return CommandLine{.mode = RunMode::Exit};
  } catch (const CLI::ParseError& e) {
    return usageError(err, e.what());
  }
  return commandLineOf(options, err);
}

}  // namespace halvik
