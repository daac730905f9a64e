// The player's command line, parsed with CLI11 (see command_line.h).
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/version.h"

namespace halvik {

namespace {

constexpr int kUsageError = 2;
constexpr int kMaxSide = 16384;
constexpr int kMaxChunks = 1000000;

const std::map<std::string, int32_t> kQualities = {{"low", 0}, {"medium", 1}, {"high", 2}};
// The aspect ratios as the setup dialog lists them (float32 4/3, 5/4, 16/9, 16/10).
const std::map<std::string, float> kAspects = {
    {"4:3", 4.0f / 3.0f}, {"5:4", 5.0f / 4.0f}, {"16:9", 16.0f / 9.0f}, {"16:10", 16.0f / 10.0f}};

constexpr const char* kKeysHelp =
    "Keys while the demo plays in a window:\n"
    "  Space          pause and resume picture and music together\n"
    "  Left, Right    one second back or on; with Shift one bar (from the\n"
    "                 project's tempo; without one a bar is 2 s)\n"
    "  Page Up, Down  the previous or next clip start of the first track\n"
    "  Home           back to second 0\n"
    "  L              loop: the first press marks the start, the second the\n"
    "                 end, the third clears the loop\n"
    "  O              the overlay: time, bar:beat, part, active clips and their\n"
    "                 operators, frame rate and times, loop marks (on with --watch)\n"
    "  F              fullscreen on and off\n"
    "  Escape         end at once\n"
    "\n"
    "Parts (the overlay, --benchmark) are those the project names; a project that\n"
    "names none has a part per clip of its first track, named after its operator.\n";

bool parseSize(const std::string& text, int32_t& width, int32_t& height) {
  int w = 0, h = 0, used = 0;
  if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2 || size_t(used) != text.size()) {
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  width = w;
  height = h;
  return true;
}

const CLI::Validator kSizeValidator(
    [](std::string& text) -> std::string {
      int32_t w = 0, h = 0;
      return parseSize(text, w, h) ? std::string()
                                   : "expected WIDTHxHEIGHT with sides 1 to 16384, got " + text;
    },
    "");

// K/N with 1 <= K <= N: the K-th of N chunks of an export.
bool parseChunk(const std::string& text, int& index, int& count) {
  int k = 0, n = 0, used = 0;
  if (std::sscanf(text.c_str(), "%d/%d%n", &k, &n, &used) != 2 || size_t(used) != text.size()) {
    return false;
  }
  if (k < 1 || n < 1 || k > n || n > kMaxChunks) return false;
  index = k;
  count = n;
  return true;
}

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
    const size_t end = std::min(text.find(' ', at), text.size());
    const size_t length = end - at;
    if (lineLength > 0 && lineLength + 1 + length > width) {
      out += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      out += ' ';
      ++lineLength;
    }
    out.append(text, at, length);
    lineLength += length;
    at = end + 1;
  }
  return out;
}

// Help without the parser's notation: a value's placeholder, then the description (which
// states the default), wrapped to the terminal's customary 80 columns; one blank line between
// groups.
class HelpFormatter : public CLI::Formatter {
 public:
  static constexpr size_t kColumn = 32;
  static constexpr size_t kWidth = 80;

  HelpFormatter() { column_width(kColumn); }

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
  std::string make_group(std::string group, bool isPositional,
                         std::vector<const CLI::Option*> options) const override {
    std::string out = group + ":\n";
    for (const CLI::Option* option : options) out += make_option(option, isPositional);
    return out;
  }
};

// The first line of a parser message (some span several).
std::string firstLine(const std::string& message) {
  return message.substr(0, message.find('\n'));
}

CommandLine usageError(std::ostream& err, const std::string& message) {
  err << "halvik: " << firstLine(message) << "\n"
      << "Try 'halvik --help' for more information.\n";
  CommandLine result;
  result.mode = RunMode::Exit;
  result.exitCode = kUsageError;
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

  bool windowed = false, fullscreen = false, verbose = false, watch = false, benchmark = false;
  std::string size, quality, aspect, msLinear, music, exportPath, framesDir, screenshot;
  std::string projectPath, benchmarkJson;
  int samples = 2, fps = 60;
  double from = 0.0, to = 0.0, at = 0.0;

  const std::string display = "Display (any of these skips the setup dialog)";
  auto* windowedFlag = app.add_flag("--windowed", windowed, "Play in a window")->group(display);
  app.add_flag("--fullscreen", fullscreen,
               "Play fullscreen, switching the display mode (the default unless --windowed)")
      ->excludes(windowedFlag)
      ->group(display);
  auto* sizeOption = app.add_option("--size", size, "Window or frame size (default 1024x768)")
                         ->check(kSizeValidator)
                         ->option_text("WxH")
                         ->group(display);
  auto* qualityOption =
      app.add_option("--quality", quality, "Size of the render targets (default medium)")
          ->check(oneOf({"low", "medium", "high"}))
          ->option_text("low|medium|high")
          ->group(display);
  auto* samplesOption =
      app.add_option("--samples", samples, "Multisampling of the render targets (default 2)")
          ->check(CLI::IsMember({0, 2, 4}).description(""))
          ->option_text("0|2|4")
          ->group(display);
  auto* aspectOption = app.add_option("--aspect", aspect, "Aspect ratio (default 4:3)")
                           ->check(oneOf({"4:3", "5:4", "16:9", "16:10"}))
                           ->option_text("4:3|5:4|16:9|16:10")
                           ->group(display);
  auto* msLinearOption = app.add_option("--mslinear", msLinear,
                                        "Linear filtering of multisampled targets (default on)")
                             ->check(oneOf({"on", "off"}))
                             ->option_text("on|off")
                             ->group(display);

  const std::string content = "Content";
  app.add_option("--project", projectPath,
                 "Play this project (a binary stream or a text project) instead of the "
                 "built-in one; it is checked first")
      ->check(CLI::ExistingFile.description(""))
      ->option_text("FILE")
      ->group(content);
  TrackSelection tracks;
  app.add_option("--mute", tracks.mute,
                 "Leave out the clips of this track (a track name or a number from 1; "
                 "repeatable)")
      ->expected(1)
      ->take_all()
      ->option_text("TRACK")
      ->group(content);
  app.add_option("--solo", tracks.solo,
                 "Play only this track (repeatable); the others keep their render targets and "
                 "clip times")
      ->expected(1)
      ->take_all()
      ->option_text("TRACK")
      ->group(content);
  app.add_option("--music", music,
                 "The soundtrack, over a text project's own music: (default for the built-in "
                 "demo: xv-halvik.ogg in this folder, else the one installed with the player)")
      ->option_text("FILE")
      ->group(content);

  const std::string exporting = "Export (headless, no window needed)";
  auto* exportOption =
      app.add_option("--export", exportPath, "Render into a video file (needs ffmpeg)")
          ->option_text("FILE.mkv|FILE.mp4")
          ->group(exporting);
  auto* framesOption =
      app.add_option("--frames", framesDir, "Render into numbered PNG files in this folder")
          ->option_text("DIR")
          ->group(exporting);
  auto* screenshotOption =
      app.add_option("--screenshot", screenshot, "Render the frame at --at into a PNG file")
          ->option_text("FILE.png")
          ->group(exporting);
  auto* atOption = app.add_option("--at", at, "Play position of the screenshot")
                       ->check(CLI::NonNegativeNumber.description(""))
                       ->option_text("SECONDS")
                       ->group(exporting);
  auto* fpsOption =
      app.add_option("--fps", fps, "Frame rate of --export, --frames and --benchmark (default 60)")
          ->check(CLI::Range(1, 1000).description(""))
          ->option_text("N")
          ->group(exporting);
  auto* fromOption = app.add_option("--from", from, "Start of the rendered range (default 0)")
                         ->check(CLI::NonNegativeNumber.description(""))
                         ->option_text("SECONDS")
                         ->group(exporting);
  auto* toOption =
      app.add_option("--to", to, "End of the rendered range (default: the end of the demo)")
          ->check(CLI::NonNegativeNumber.description(""))
          ->option_text("SECONDS")
          ->group(exporting);

  std::string chunk;
  auto* chunkOption =
      app.add_option("--chunk", chunk,
                     "Render only the K-th of N consecutive parts of the range, as equal as whole "
                     "frames allow, and a video without sound: the parts join into the whole "
                     "(halvik-tool farm)")
          ->check(kChunkValidator)
          ->option_text("K/N")
          ->group(exporting);

  std::string encoderPreset = ExportOptions{}.encoderPreset;
  int encoderQuality = ExportOptions{}.encoderQuality;
  auto* presetOption =
      app.add_option("--encoder-preset", encoderPreset,
                     "Video encoder speed, fastest to smallest file (default medium)")
          ->check(oneOf(
              std::vector<std::string>(std::begin(kEncoderPresets), std::end(kEncoderPresets))))
          ->option_text("ultrafast|...|medium|...|veryslow")
          ->group(exporting);
  auto* encoderQualityOption =
      app.add_option("--encoder-quality", encoderQuality,
                     "Video quality of --export as a CRF, 0 (lossless) .. 51 (default 18, "
                     "visually lossless; higher is smaller and worse)")
          ->check(CLI::Range(0, 51).description(""))
          ->option_text("CRF")
          ->group(exporting);
  presetOption->needs(exportOption);
  encoderQualityOption->needs(exportOption);

  const std::string authoring = "Authoring";
  auto* watchFlag =
      app.add_flag("--watch", watch,
                   "Load the --project again whenever it changes on disk, at the same play "
                   "position; the overlay starts on, and the last frame stays at the end")
          ->group(authoring);
  auto* benchmarkFlag =
      app.add_flag("--benchmark", benchmark,
                   "Draw every frame as fast as possible, without music (headless unless "
                   "--windowed), and print frame times per part and for the whole demo")
          ->group(authoring);
  auto* jsonOption =
      app.add_option("--benchmark-json", benchmarkJson, "Also write the benchmark's results")
          ->option_text("FILE.json")
          ->group(authoring);
  app.add_flag("--verbose", verbose,
               "Print GL driver details, render diagnostics and transport actions")
      ->group(authoring);

  // Last, so that their group comes last.
  app.set_help_flag("-h,--help", "Print this help and end")->group("Other");
  app.set_version_flag("--version", versionLine("halvik"),
                       "Print the version and the source revision, and end")
      ->group("Other");

  exportOption->excludes(framesOption)->excludes(screenshotOption);
  framesOption->excludes(screenshotOption);
  screenshotOption->needs(atOption);
  atOption->needs(screenshotOption);
  for (CLI::Option* rangeOption : {fpsOption, fromOption, toOption}) {
    rangeOption->excludes(screenshotOption);
  }
  for (CLI::Option* output : {exportOption, framesOption, screenshotOption}) {
    output->excludes(watchFlag)->excludes(benchmarkFlag);
  }
  watchFlag->excludes(benchmarkFlag);
  jsonOption->needs(benchmarkFlag);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    app.exit(e, out, err);
    return CommandLine{RunMode::Exit, 0, {}, {}, {}, {}, {}};
  } catch (const CLI::CallForVersion& e) {
    app.exit(e, out, err);
    return CommandLine{RunMode::Exit, 0, {}, {}, {}, {}, {}};
  } catch (const CLI::ParseError& e) {
    return usageError(err, e.what());
  }

  const bool headless = !exportPath.empty() || !framesDir.empty() || !screenshot.empty();
  const bool ranged = fpsOption->count() > 0 || fromOption->count() > 0 || toOption->count() > 0;
  if (chunkOption->count() > 0 && exportPath.empty() && framesDir.empty()) {
    return usageError(err, "--chunk needs --export or --frames");
  }
  if (!headless && !benchmark && ranged) {
    return usageError(err, "--fps, --from and --to need --export, --frames or --benchmark");
  }
  if (fromOption->count() > 0 && toOption->count() > 0 && to <= from) {
    return usageError(err, "--to must be later than --from");
  }
  if (watch && projectPath.empty()) {
    return usageError(err, "--watch needs --project FILE (the project to watch)");
  }

  CommandLine result;
  result.projectPath = projectPath;
  result.tracks = tracks;
  DisplaySettings settings;
  if (sizeOption->count() > 0) parseSize(size, settings.screenWidth, settings.screenHeight);
  if (qualityOption->count() > 0) settings.quality = kQualities.at(quality);
  if (samplesOption->count() > 0) settings.multisampleCount = samples;
  if (aspectOption->count() > 0) settings.aspectRatio = kAspects.at(aspect);
  if (msLinearOption->count() > 0) settings.msLinear = msLinear == "on";
  if (windowed) settings.fullscreen = false;
  if (fullscreen) settings.fullscreen = true;
  const bool displayOptionGiven = windowed || fullscreen || sizeOption->count() > 0 ||
                                  qualityOption->count() > 0 || samplesOption->count() > 0 ||
                                  aspectOption->count() > 0 || msLinearOption->count() > 0;

  if (benchmark) {
    BenchmarkOptions& b = result.benchmark;
    result.mode = RunMode::Benchmark;
    b.settings = settings;
    b.fps = fps;
    if (fromOption->count() > 0) b.from = from;
    if (toOption->count() > 0) b.to = to;
    b.windowed = windowed || fullscreen;
    b.jsonPath = benchmarkJson;
    b.musicPath = music;
    if (!projectPath.empty()) b.projectName = projectPath;
    b.verbose = verbose;
    return result;
  }
  if (!headless) {
    result.mode = RunMode::Play;
    result.player.settings = settings;
    result.player.askForSettings = !displayOptionGiven;
    result.player.musicPath = music;
    result.player.verbose = verbose;
    if (watch) result.player.watchPath = projectPath;
    result.player.tracks = tracks;
    return result;
  }

  ExportOptions& e = result.exporting;
  result.mode = RunMode::Export;
  e.settings = settings;
  e.musicPath = music;
  e.verbose = verbose;
  e.fps = fps;
  e.encoderPreset = encoderPreset;
  e.encoderQuality = encoderQuality;
  if (fromOption->count() > 0) e.from = from;
  if (toOption->count() > 0) e.to = to;
  if (chunkOption->count() > 0) parseChunk(chunk, e.chunkIndex, e.chunkCount);
  if (!exportPath.empty()) {
    e.kind = ExportKind::Video;
    e.path = exportPath;
    const std::string extension = std::filesystem::path(exportPath).extension().string();
    if (extension != ".mkv" && extension != ".mp4") {
      return usageError(err, "--export: " + exportPath + ": the name must end in .mkv or .mp4");
    }
    // The video is encoded as 4:2:0, which halves both sides.
    if (settings.screenWidth % 2 != 0 || settings.screenHeight % 2 != 0) {
      return usageError(err, "--export: the video size must be even on both sides, got " +
                                 std::to_string(settings.screenWidth) + "x" +
                                 std::to_string(settings.screenHeight));
    }
  } else if (!framesDir.empty()) {
    e.kind = ExportKind::Frames;
    e.path = framesDir;
  } else {
    e.kind = ExportKind::Screenshot;
    e.path = screenshot;
    e.at = at;
  }
  return result;
}

}  // namespace halvik
