// The player's command line, parsed with CLI11 (see command_line.h).
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#ifndef HALVIK_VERSION
#define HALVIK_VERSION "unknown"
#endif

namespace halvik {

namespace {

constexpr int kUsageError = 2;
constexpr int kMaxSide = 16384;

const std::map<std::string, int32_t> kQualities = {{"low", 0}, {"medium", 1}, {"high", 2}};
// The aspect ratios as the setup dialog lists them (float32 4/3, 5/4, 16/9, 16/10).
const std::map<std::string, float> kAspects = {
    {"4:3", 4.0f / 3.0f}, {"5:4", 5.0f / 4.0f}, {"16:9", 16.0f / 9.0f}, {"16:10", 16.0f / 10.0f}};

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
    "WxH");

CommandLine usageError(const CLI::App& app, std::ostream& err, const std::string& message) {
  err << "halvik: " << message << "\n\n" << app.help();
  CommandLine result;
  result.mode = RunMode::Exit;
  result.exitCode = kUsageError;
  return result;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  CLI::App app(
      "tavok::halvik: plays the demo in step with its soundtrack. Without options a "
      "setup dialog asks for the display settings; Escape ends the demo.",
      "halvik");
  app.set_version_flag("--version", "halvik " HALVIK_VERSION);

  bool windowed = false, fullscreen = false, verbose = false;
  std::string size, quality, aspect, msLinear, music, exportPath, framesDir, screenshot;
  int samples = 2, fps = 60;
  double from = 0.0, to = 0.0, at = 0.0;

  auto* windowedFlag = app.add_flag("--windowed", windowed, "Play in a window");
  app.add_flag("--fullscreen", fullscreen, "Play fullscreen (switches the display mode)")
      ->excludes(windowedFlag);
  auto* sizeOption = app.add_option("--size", size, "Window or frame size (default 1024x768)")
                         ->check(kSizeValidator);
  auto* qualityOption = app.add_option("--quality", quality, "Render target quality")
                            ->check(CLI::IsMember({"low", "medium", "high"}));
  auto* samplesOption = app.add_option("--samples", samples, "Samples of the render targets")
                            ->check(CLI::IsMember({0, 2, 4}));
  auto* aspectOption = app.add_option("--aspect", aspect, "Aspect ratio")
                           ->check(CLI::IsMember({"4:3", "5:4", "16:9", "16:10"}));
  auto* msLinearOption =
      app.add_option("--mslinear", msLinear, "Linear filtering of multisampled targets")
          ->check(CLI::IsMember({"on", "off"}));
  app.add_option("--music", music,
                 "The soundtrack (default xv-halvik.ogg in this directory, else beside the player)")
      ->type_name("FILE");
  std::string projectPath;
  app.add_option(
         "--project", projectPath,
         "Play this project (a binary stream or a text project) instead of the built-in one")
      ->check(CLI::ExistingFile);
  app.add_flag("--verbose", verbose, "Print GL driver details and render diagnostics");

  auto* exportOption =
      app.add_option("--export", exportPath, "Render headless into a video file (.mkv or .mp4)")
          ->type_name("FILE");
  auto* framesOption =
      app.add_option("--frames", framesDir, "Render headless into numbered PNG files")
          ->type_name("DIR");
  auto* screenshotOption =
      app.add_option("--screenshot", screenshot, "Render the frame at --at into a PNG file")
          ->type_name("FILE");
  auto* atOption = app.add_option("--at", at, "Play position of the screenshot in seconds")
                       ->check(CLI::NonNegativeNumber);
  auto* fpsOption = app.add_option("--fps", fps, "Frame rate of --export and --frames (default 60)")
                        ->check(CLI::Range(1, 1000));
  auto* fromOption = app.add_option("--from", from, "Start of the exported range in seconds")
                         ->check(CLI::NonNegativeNumber);
  auto* toOption = app.add_option("--to", to, "End of the exported range in seconds")
                       ->check(CLI::NonNegativeNumber);
  std::string encoderPreset = ExportOptions{}.encoderPreset;
  int encoderQuality = ExportOptions{}.encoderQuality;
  auto* presetOption =
      app.add_option("--encoder-preset", encoderPreset,
                     "Video encoder speed of --export, ultrafast .. veryslow (default medium; "
                     "faster presets make larger files)")
          ->check(CLI::IsMember(
              std::vector<std::string>(std::begin(kEncoderPresets), std::end(kEncoderPresets))));
  auto* encoderQualityOption =
      app.add_option("--encoder-quality", encoderQuality,
                     "Video quality of --export as a CRF, 0 (lossless) .. 51 (default 18, "
                     "visually lossless; higher is smaller and worse)")
          ->check(CLI::Range(0, 51));
  presetOption->needs(exportOption);
  encoderQualityOption->needs(exportOption);
  exportOption->excludes(framesOption)->excludes(screenshotOption);
  framesOption->excludes(screenshotOption);
  screenshotOption->needs(atOption);
  atOption->needs(screenshotOption);
  for (CLI::Option* rangeOption : {fpsOption, fromOption, toOption}) {
    rangeOption->excludes(screenshotOption);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    app.exit(e, out, err);
    return CommandLine{RunMode::Exit, 0, {}, {}};
  } catch (const CLI::CallForVersion& e) {
    app.exit(e, out, err);
    return CommandLine{RunMode::Exit, 0, {}, {}};
  } catch (const CLI::ParseError& e) {
    return usageError(app, err, e.what());
  }

  const bool headless = !exportPath.empty() || !framesDir.empty() || !screenshot.empty();
  if (!headless && (fpsOption->count() > 0 || fromOption->count() > 0 || toOption->count() > 0)) {
    return usageError(app, err, "--fps, --from and --to need --export or --frames");
  }
  if (fromOption->count() > 0 && toOption->count() > 0 && to <= from) {
    return usageError(app, err, "--to must be later than --from");
  }

  CommandLine result;
  result.projectPath = projectPath;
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

  if (!headless) {
    result.mode = RunMode::Play;
    result.player.settings = settings;
    result.player.askForSettings = !displayOptionGiven;
    result.player.musicPath = music;
    result.player.verbose = verbose;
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
  if (!exportPath.empty()) {
    e.kind = ExportKind::Video;
    e.path = exportPath;
    const std::string extension = std::filesystem::path(exportPath).extension().string();
    if (extension != ".mkv" && extension != ".mp4") {
      return usageError(app, err,
                        "--export: " + exportPath + ": the name must end in .mkv or .mp4");
    }
    // The video is encoded as 4:2:0, which halves both sides.
    if (settings.screenWidth % 2 != 0 || settings.screenHeight % 2 != 0) {
      return usageError(app, err,
                        "--export: the video size must be even on both sides, got " +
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
