// The command line of halvik-tool (CLI11): one subcommand per verb.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

#include "app/version.h"
#include "halvik_tool/tool.h"

namespace halvik::tool {

namespace {

constexpr int kMaxSide = 16384;

const CLI::Validator kSizeValidator(
    [](std::string& text) -> std::string {
      int w = 0, h = 0, used = 0;
      if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2 || size_t(used) != text.size() ||
          w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        return "expected WIDTHxHEIGHT with sides 1 to 16384, got " + text;
      }
      return {};
    },
    "WxH");

// The display choices of the verbs that render frames, as the player's options name them.
struct DisplayChoices {
  std::string size, quality, aspect, msLinear;
  int samples = 2;
  CLI::Option* sizeOption = nullptr;
  CLI::Option* samplesOption = nullptr;

  void addTo(CLI::App* command, const char* sizeHelp) {
    sizeOption = command->add_option("--size", size, sizeHelp)->check(kSizeValidator);
    command->add_option("--quality", quality, "Render target quality")
        ->check(CLI::IsMember({"low", "medium", "high"}));
    samplesOption = command->add_option("--samples", samples, "Samples of the render targets")
                        ->check(CLI::IsMember({0, 2, 4}));
    command->add_option("--aspect", aspect, "Aspect ratio")
        ->check(CLI::IsMember({"4:3", "5:4", "16:9", "16:10"}));
    command->add_option("--mslinear", msLinear, "Linear filtering of multisampled targets")
        ->check(CLI::IsMember({"on", "off"}));
  }

  void applyTo(DisplaySettings& s) const {
    static const std::map<std::string, int32_t> kQualities = {
        {"low", 0}, {"medium", 1}, {"high", 2}};
    static const std::map<std::string, float> kAspects = {{"4:3", 4.0f / 3.0f},
                                                          {"5:4", 5.0f / 4.0f},
                                                          {"16:9", 16.0f / 9.0f},
                                                          {"16:10", 16.0f / 10.0f}};
    if (sizeOption->count() > 0)
      std::sscanf(size.c_str(), "%dx%d", &s.screenWidth, &s.screenHeight);
    if (!quality.empty()) s.quality = kQualities.at(quality);
    if (!aspect.empty()) s.aspectRatio = kAspects.at(aspect);
    if (!msLinear.empty()) s.msLinear = msLinear == "on";
    s.multisampleCount = samples;
  }

  // The choices given, as the player's options (for the farm, which hands them on).
  std::vector<std::string> playerArguments() const {
    std::vector<std::string> a;
    if (sizeOption->count() > 0) a.push_back("--size=" + size);
    if (!quality.empty()) a.push_back("--quality=" + quality);
    if (samplesOption->count() > 0) a.push_back("--samples=" + std::to_string(samples));
    if (!aspect.empty()) a.push_back("--aspect=" + aspect);
    if (!msLinear.empty()) a.push_back("--mslinear=" + msLinear);
    return a;
  }
};

// --mute and --solo, repeatable, as the player takes them.
void addTrackOptions(CLI::App* command, TrackSelection& tracks) {
  command
      ->add_option("--mute", tracks.mute,
                   "Leave out this track's clips (a track name or number from 1; repeatable)")
      ->expected(1)
      ->take_all();
  command
      ->add_option("--solo", tracks.solo,
                   "Play only this track (name or number; repeatable), with the other "
                   "tracks' render targets and clip times")
      ->expected(1)
      ->take_all();
}

}  // namespace

const CLI::Validator& outputFileName() {
  static const CLI::Validator check(
      [](const std::string& value) -> std::string {
        if (value.size() > 1 && value[0] == '-') {
          return "expected a file name, got the option " + value +
                 " (to write a file of that "
                 "name, say ./" +
                 value + ")";
        }
        return {};
      },
      "FILE");
  return check;
}

int runTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "halvik-tool: compiles, decompiles, inspects and renders project streams and "
      "text projects. Every FILE may be a binary stream or a text project.",
      "halvik-tool");
  app.require_subcommand(1);
  app.set_version_flag("--version", versionLine("halvik-tool"),
                       "Print the version and the source revision, and end");

  CompileOptions compile;
  auto* compileCommand = app.add_subcommand("compile", "Compile a project into a stream");
  compileCommand->add_option("PROJECT", compile.input, "Text project (or stream)")->required();
  compileCommand->add_option("-o,--output", compile.output, "The stream file (- for stdout)")
      ->check(outputFileName())
      ->required();
  compileCommand->add_flag("--cpp", compile.cppSource,
                           "Write a C++ source defining the player's embedded stream");

  std::string input, output;
  auto* decompileCommand = app.add_subcommand("decompile", "Write a stream as a text project");
  decompileCommand->add_option("STREAM", input, "Stream (or text project)")->required();
  decompileCommand->add_option("-o,--output", output, "The text project (- for stdout)")
      ->check(outputFileName())
      ->required();

  auto* infoCommand = app.add_subcommand("info", "Summarise what a project holds");
  infoCommand->add_option("FILE", input, "Stream or text project")->required();

  auto* validateCommand =
      app.add_subcommand("validate", "Check a project as the player checks untrusted input");
  validateCommand->add_option("FILE", input, "Stream or text project")->required();

  BitmapOptions bitmap;
  auto* bitmapCommand =
      app.add_subcommand("bitmap", "Compute one bitmap operator and write its pixels as PNG");
  bitmapCommand->add_option("FILE", bitmap.input, "Stream or text project")->required();
  bitmapCommand->add_option("OPERATOR", bitmap.operatorName, "Label, or main-graph stream index")
      ->required();
  bitmapCommand->add_option("-o,--output", bitmap.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  bitmapCommand->add_option("--time", bitmap.time, "Time in seconds (default 0)");

  FrameOptions frame;
  DisplayChoices frameDisplay;
  auto* frameCommand = app.add_subcommand("frame", "Render the frame at a time, headless, as PNG");
  frameCommand->add_option("FILE", frame.input, "Stream or text project")->required();
  frameCommand
      ->add_option("--at,--time", frame.at, "Play position: seconds, or BAR:BEAT with a tempo")
      ->required();
  frameCommand->add_option("--operator", frame.operatorName,
                           "Show only this operator (label or main-graph index): a scene through "
                           "a default camera and light, a render operator, or a bitmap");
  frameCommand->add_option("-o,--output", frame.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  frameDisplay.addTo(frameCommand,
                     "Frame size (default 1024x768; a bitmap operator: its own size)");
  addTrackOptions(frameCommand, frame.tracks);

  SheetOptions sheet;
  DisplayChoices sheetDisplay;
  auto* sheetCommand = app.add_subcommand(
      "sheet", "Render a contact sheet: frames across the timeline with their times, as PNG");
  sheetCommand->add_option("PROJECT", sheet.input, "Stream or text project")->required();
  sheetCommand->add_option("-o,--output", sheet.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  auto* everyOption =
      sheetCommand->add_option("--every", sheet.every, "Seconds between frames (default 4)")
          ->check(CLI::PositiveNumber);
  auto* fromOption =
      sheetCommand->add_option("--from", sheet.from, "First frame's time: seconds or BAR:BEAT");
  auto* toOption = sheetCommand->add_option(
      "--to", sheet.to,
      "End of the frames (not included): seconds or BAR:BEAT (default: the end of the last "
      "clip)");
  sheetCommand
      ->add_flag("--per-part", sheet.perPart,
                 "One row per part of the project, its frames spread over the part")
      ->excludes(everyOption)
      ->excludes(fromOption)
      ->excludes(toOption);
  sheetCommand
      ->add_option("--columns", sheet.columns,
                   "Frames per row (default 6; with --per-part, frames per part)")
      ->check(CLI::Range(1, 100));
  sheetDisplay.addTo(sheetCommand, "Size of one frame (default 320x240)");
  addTrackOptions(sheetCommand, sheet.tracks);

  PlotOptions plot;
  std::string plotSize;
  auto* plotCommand = app.add_subcommand(
      "plot", "Draw a float operator's or curve's value over time as PNG, with bar lines");
  plotCommand->add_option("PROJECT", plot.input, "Stream or text project")->required();
  plotCommand->add_option("OPERATOR", plot.operatorName, "Label, or main-graph stream index")
      ->required();
  plotCommand->add_option("-o,--output", plot.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  plotCommand->add_option("--from", plot.from, "Start: seconds or BAR:BEAT (default 0)");
  plotCommand->add_option("--to", plot.to,
                          "End: seconds or BAR:BEAT (default: the end of the last clip)");
  auto* plotSizeOption =
      plotCommand->add_option("--size", plotSize, "Picture size (default 800x400)")
          ->check(kSizeValidator);

  auto* importCommand =
      app.add_subcommand("import-obj", "Print an ExternalScene operator for a Wavefront OBJ");
  importCommand->add_option("FILE", input, "The OBJ file")->required();
  importCommand->add_option("-o,--output", output, "Write to a file instead of stdout")
      ->check(outputFileName());

  auto* docsCommand =
      app.add_subcommand("docs", "Print the per-class reference of the text project format");
  docsCommand->add_option("-o,--output", output, "Write to a file instead of stdout")
      ->check(outputFileName());

  GraphOptions graph;
  auto* graphCommand = app.add_subcommand(
      "graph", "Draw the operator graph (operators, inputs, links, clips) with Graphviz");
  graphCommand->add_option("PROJECT", graph.input, "Stream or text project")->required();
  graphCommand
      ->add_option("-o,--output", graph.output,
                   "FILE.svg, .png or .pdf (needs Graphviz), or FILE.dot; default: DOT "
                   "on stdout")
      ->check(outputFileName());
  graphCommand->add_option("--from", graph.from,
                           "Only this operator (label or index) and what it depends on");

  MusicOptions music;
  CLI::App* musicCommand = addMusicCommand(app, music);

  FarmOptions farm;
  DisplayChoices farmDisplay;
  double farmFrom = 0.0, farmTo = 0.0;
  auto* farmCommand = app.add_subcommand(
      "farm",
      "Export a video in chunks rendered in parallel, here and on other machines over ssh (GNU "
      "parallel), joined without encoding again; the soundtrack is added once");
  farmCommand->add_option("PROJECT", farm.input, "Stream or text project (default: the demo)");
  farmCommand->add_option("-o,--output", farm.output, "The video file, .mkv or .mp4")
      ->check(outputFileName())
      ->required();
  farmCommand->add_option("--jobs", farm.jobs, "Job slots per host (default: one per core)")
      ->check(CLI::Range(1, 1024));
  farmCommand
      ->add_option("--hosts", farm.hosts,
                   "Hosts to render on, one ssh login per line as GNU parallel reads them "
                   "(\":\" is this machine; default: this machine only)")
      ->check(CLI::ExistingFile);
  farmCommand
      ->add_option("--chunks", farm.chunks,
                   "Chunks to split the frames into (default: 4 per job slot, none shorter than "
                   "5 s unless every slot needs one)")
      ->check(CLI::Range(1, 1000000));
  farmCommand
      ->add_option("--retries", farm.retries,
                   "Tries of a failed chunk after its first, on another host where there is "
                   "one (default 2)")
      ->check(CLI::Range(0, 100));
  farmCommand->add_option("--player", farm.player,
                          "The player to run and send (default: the halvik beside halvik-tool)");
  farmCommand->add_option("--fps", farm.fps, "Frame rate (default 60)")->check(CLI::Range(1, 1000));
  auto* farmFromOption = farmCommand->add_option("--from", farmFrom, "Start in seconds (default 0)")
                             ->check(CLI::NonNegativeNumber);
  auto* farmToOption =
      farmCommand->add_option("--to", farmTo, "End in seconds (default: the end of the demo)")
          ->check(CLI::NonNegativeNumber);
  farmCommand->add_option("--music", farm.music,
                          "The soundtrack (default: found as the player finds it)");
  farmCommand
      ->add_option("--encoder-preset", farm.encoderPreset, "Video encoder speed (default medium)")
      ->check(CLI::IsMember(
          std::vector<std::string>(std::begin(kEncoderPresets), std::end(kEncoderPresets))));
  farmCommand
      ->add_option("--encoder-quality", farm.encoderQuality,
                   "Video quality as a CRF, 0 (lossless) .. 51 (default 18)")
      ->check(CLI::Range(0, 51));
  farmDisplay.addTo(farmCommand, "Frame size (default 1024x768)");

  // A word in the verb's place that is no verb: say so, rather than that a verb is missing.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    const auto verbs = app.get_subcommands([](const CLI::App*) { return true; });
    const bool known = std::any_of(verbs.begin(), verbs.end(),
                                   [&](const CLI::App* verb) { return verb->check_name(word); });
    if (!known) {
      std::string names;
      for (const CLI::App* verb : verbs) names += (names.empty() ? "" : ", ") + verb->get_name();
      err << "halvik-tool: unknown verb '" << word << "' (the verbs: " << names << ")\n"
          << "Try 'halvik-tool --help' for more information.\n";
      return kUsageError;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    // As GNU tools do: the problem in one line, then where to read more.
    const std::string message = e.what();
    err << "halvik-tool: " << message.substr(0, message.find('\n')) << "\n"
        << "Try 'halvik-tool --help' for more information.\n";
    return kUsageError;
  }

  if (*compileCommand) return compileVerb(compile, out, err);
  if (*decompileCommand) return decompileVerb(input, output, out, err);
  if (*infoCommand) return infoVerb(input, out, err);
  if (*validateCommand) return validateVerb(input, out, err);
  if (*bitmapCommand) return bitmapVerb(bitmap, out, err);
  if (*importCommand) return importObjVerb(input, output, out, err);
  if (*docsCommand) return docsVerb(output, out, err);
  if (*graphCommand) return graphVerb(graph, out, err);
  if (*musicCommand) return musicVerb(music, out, err);
  if (*plotCommand) {
    if (plotSizeOption->count() > 0)
      std::sscanf(plotSize.c_str(), "%dx%d", &plot.width, &plot.height);
    return plotVerb(plot, out, err);
  }
  if (*frameCommand) {
    frameDisplay.applyTo(frame.settings);
    frame.sizeGiven = frameDisplay.sizeOption->count() > 0;
    return frameVerb(frame, out, err);
  }
  if (*farmCommand) {
    if (farmFromOption->count() > 0) farm.from = farmFrom;
    if (farmToOption->count() > 0) farm.to = farmTo;
    if (farm.from && farm.to && *farm.to <= *farm.from) {
      err << "halvik-tool: farm: --to must be later than --from\n";
      return kUsageError;
    }
    farm.displayArguments = farmDisplay.playerArguments();
    return farmVerb(farm, out, err);
  }
  if (*sheetCommand) {
    sheet.settings.screenWidth = 320;
    sheet.settings.screenHeight = 240;
    sheetDisplay.applyTo(sheet.settings);
    return sheetVerb(sheet, out, err);
  }
  return kUsageError;
}

}  // namespace halvik::tool
