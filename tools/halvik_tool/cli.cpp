// The command line of halvik-tool (CLI11): one subcommand per verb. Each verb declares its
// own options and says how to run with them; runTool assembles the verbs and dispatches.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/display_options.h"
#include "app/version.h"
#include "core/display_settings.h"
#include "halvik_tool/tool.h"
#include "project/project_file.h"

namespace halvik::tool {

namespace {

// --mute and --solo, repeatable, as the player takes them.
void addTrackOptions(CLI::App* command, TrackSelection& tracks) {
  // Each use is declared with one value and take_all keeps the uses together: --mute Drums --mute
  // 3 leaves two entries, in that order. Names and numbers stay as typed here; nothing at this
  // point checks that the track exists.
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

// A CLI11 validator answers with an error text, and an empty string means the value is accepted.
// It is for the value of -o: CLI11 takes the word after an option that needs a value even if that
// word is itself an option, so "-o --cpp" would otherwise write a file called --cpp.
const CLI::Validator& outputFileName() {
  // Static because the function returns a reference; the verbs below share this one object.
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

namespace {

// ---- The verbs ----

// A verb on the command line: its subcommand, and what runs it once the line is parsed
// (the options live as long as run does).
struct Verb {
  // Not owned: the CLI::App that made the subcommand owns it, so a Verb must not be used after
  // that app is gone.
  CLI::App* command = nullptr;
  // Returns the process's exit code. It must not be called before the line is parsed, as the
  // options it reads are filled in then.
  std::function<int(std::ostream& out, std::ostream& err)> run;
};

// The file a verb reads and the one it writes.
struct Files {
  // Verbs that need just one of the two leave the other empty.
  std::string input, output;
};

// The pattern of the verbs below: CLI11 keeps references to the fields it is given and writes them
// during parsing, long after this function has returned. The options therefore live on the heap,
// and the shared pointer captured by run keeps them there. A local struct would leave CLI11
// writing to a dead stack frame.
Verb addCompileVerb(CLI::App& app) {
  auto compile = std::make_shared<CompileOptions>();
  auto* command = app.add_subcommand("compile", "Compile a project into a stream");
  command->add_option("PROJECT", compile->input, "Text project (or stream)")->required();
  command->add_option("-o,--output", compile->output, "The stream file (- for stdout)")
      ->check(outputFileName())
      ->required();
  command->add_flag("--cpp", compile->cppSource,
                    "Write a C++ source defining the player's embedded stream");
  // The pointer is captured by value. This copy is what still owns the options once the function
  // returns.
  return {command, [compile](std::ostream& out, std::ostream& err) {
            return compileVerb(*compile, out, err);
          }};
}

// Takes two plain names, so the shared Files struct serves instead of an options type of its own.
Verb addDecompileVerb(CLI::App& app) {
  auto files = std::make_shared<Files>();
  auto* command = app.add_subcommand("decompile", "Write a stream as a text project");
  command->add_option("STREAM", files->input, "Stream (or text project)")->required();
  command->add_option("-o,--output", files->output, "The text project (- for stdout)")
      ->check(outputFileName())
      ->required();
  return {command, [files](std::ostream& out, std::ostream& err) {
            return decompileVerb(files->input, files->output, out, err);
          }};
}

// Sets no output; what the verb has to say goes to the streams that runTool hands in.
Verb addInfoVerb(CLI::App& app) {
  auto files = std::make_shared<Files>();
  auto* command = app.add_subcommand("info", "Summarise what a project holds");
  command->add_option("FILE", files->input, "Stream or text project")->required();
  return {command, [files](std::ostream& out, std::ostream& err) {
            return infoVerb(files->input, out, err);
          }};
}

Verb addValidateVerb(CLI::App& app) {
  auto files = std::make_shared<Files>();
  auto* command =
      app.add_subcommand("validate", "Check a project as the player checks untrusted input");
  command->add_option("FILE", files->input, "Stream or text project")->required();
  return {command, [files](std::ostream& out, std::ostream& err) {
            return validateVerb(files->input, out, err);
          }};
}

// The operator is passed on as text. Whether it is a label or an index is not decided here.
Verb addBitmapVerb(CLI::App& app) {
  auto bitmap = std::make_shared<BitmapOptions>();
  auto* command =
      app.add_subcommand("bitmap", "Compute one bitmap operator and write its pixels as PNG");
  command->add_option("FILE", bitmap->input, "Stream or text project")->required();
  // Positional words are filled in the order they are declared, so FILE has to be added before
  // OPERATOR: in "bitmap demo.txt 12" the operator is "12".
  command->add_option("OPERATOR", bitmap->operatorName, "Label, or main-graph stream index")
      ->required();
  command->add_option("-o,--output", bitmap->output, "The PNG file")
      ->check(outputFileName())
      ->required();
  command->add_option("--time", bitmap->time, "Time in seconds (default 0)");
  return {command,
          [bitmap](std::ostream& out, std::ostream& err) { return bitmapVerb(*bitmap, out, err); }};
}

Verb addMeasureVerb(CLI::App& app) {
  auto measure = std::make_shared<MeasureOptions>();
  auto* command = app.add_subcommand(
      "measure", "Tell a Text operator's line size in pixels and the position that centres it");
  command->add_option("FILE", measure->input, "Stream or text project")->required();
  command->add_option("OPERATOR", measure->operatorName, "The Text: label, or main-graph index")
      ->required();
  command->add_option("--time", measure->time, "Time in seconds (default 0)");
  return {command, [measure](std::ostream& out, std::ostream& err) {
            return measureVerb(*measure, out, err);
          }};
}

Verb addFrameVerb(CLI::App& app) {
  // Two option sets share one allocation, so the single pointer captured by run keeps both alive
  // for CLI11.
  struct Frame {
    FrameOptions options;
    DisplayOptions display;
  };
  auto frame = std::make_shared<Frame>();
  // A shorthand for the declarations in this function. The lambda captures frame instead, since a
  // reference would not keep the object alive.
  FrameOptions& options = frame->options;
  auto* command = app.add_subcommand("frame", "Render the frame at a time, headless, as PNG");
  command->add_option("FILE", options.input, "Stream or text project")->required();
  // Two spellings of one option, so either of them satisfies required(). The value stays as text
  // because BAR:BEAT can only be turned into seconds with the project's tempo.
  command->add_option("--at,--time", options.at, "Play position: seconds, or BAR:BEAT with a tempo")
      ->required();
  command->add_option("--operator", options.operatorName,
                      "Show only this operator (label or main-graph index): a scene through "
                      "a default camera and light, a render operator, or a bitmap");
  command->add_option("-o,--output", options.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  frame->display.addTo(*command, DisplayOptions::Set::Frames,
                       "Frame size (default 1024x768; a bitmap operator: its own size)");
  addTrackOptions(command, options.tracks);
  return {command, [frame](std::ostream& out, std::ostream& err) {
            // Done at run time because display is empty until the line is parsed. Applying it
            // while the verb is being declared would miss what the user typed.
            frame->display.applyTo(frame->options.settings);
            // Passed on separately because the settings hold a size either way, and a bitmap
            // operator uses its own size unless one was asked for.
            frame->options.sizeGiven = frame->display.sizeGiven();
            return frameVerb(frame->options, out, err);
          }};
}

Verb addSheetVerb(CLI::App& app) {
  struct Sheet {
    SheetOptions options;
    DisplayOptions display;
  };
  auto sheet = std::make_shared<Sheet>();
  SheetOptions& options = sheet->options;
  auto* command = app.add_subcommand(
      "sheet", "Render a contact sheet: frames across the timeline with their times, as PNG");
  command->add_option("PROJECT", options.input, "Stream or text project")->required();
  command->add_option("-o,--output", options.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  // This pointer and the two after it are kept so that --per-part can name the options it rules
  // out.
  auto* everyOption =
      command->add_option("--every", options.every, "Seconds between frames (default 4)")
          ->check(CLI::PositiveNumber);
  auto* fromOption =
      command->add_option("--from", options.from, "First frame's time: seconds or BAR:BEAT");
  auto* toOption = command->add_option(
      "--to", options.to,
      "End of the frames (not included): seconds or BAR:BEAT (default: the end of the last "
      "clip)");
  // The rows of --per-part follow the project's parts, so a spacing or a time range has no place
  // beside it. CLI11 makes the exclusion mutual, and "--per-part --every 2" ends as a usage error
  // in either order.
  command
      ->add_flag("--per-part", options.perPart,
                 "One row per part of the project, its frames spread over the part")
      ->excludes(everyOption)
      ->excludes(fromOption)
      ->excludes(toOption);
  // Both ends of the range are allowed, and a value of 0 is refused while parsing, before it can
  // become a row without frames.
  command
      ->add_option("--columns", options.columns,
                   "Frames per row (default 6; with --per-part, frames per part)")
      ->check(CLI::Range(1, 100));
  sheet->display.addTo(*command, DisplayOptions::Set::Frames,
                       "Size of one frame (default 320x240)");
  addTrackOptions(command, options.tracks);
  return {command, [sheet](std::ostream& out, std::ostream& err) {
            // The sheet's own default has to be set before applyTo puts the user's choice over it.
            // The other way round, 320x240 would replace a size given on the command line.
            sheet->options.settings.screenWidth = 320;
            sheet->options.settings.screenHeight = 240;
            sheet->display.applyTo(sheet->options.settings);
            return sheetVerb(sheet->options, out, err);
          }};
}

Verb addPlotVerb(CLI::App& app) {
  struct Plot {
    PlotOptions options;
    // The size arrives as one word and is split into two numbers at run time.
    std::string size;
    // Kept so that run can ask whether --size was given at all.
    CLI::Option* sizeOption = nullptr;
  };
  auto plot = std::make_shared<Plot>();
  PlotOptions& options = plot->options;
  auto* command = app.add_subcommand(
      "plot",
      "Draw what has a value over time as PNG, with bar and beat lines: a float operator, one "
      "parameter (LABEL.PARAMETER), or every animated or linked parameter of an operator");
  command->add_option("PROJECT", options.input, "Stream or text project")->required();
  command
      ->add_option("OPERATOR", options.operatorName,
                   "Label, or main-graph stream index, with .PARAMETER for one parameter")
      ->required();
  command->add_option("-o,--output", options.output, "The PNG file")
      ->check(outputFileName())
      ->required();
  command->add_option("--from", options.from, "Start: seconds or BAR:BEAT (default 0)");
  command->add_option("--to", options.to,
                      "End: seconds or BAR:BEAT (default: the end of the last clip)");
  // The form of the text is checked while parsing, so a bad size is a usage error and run does not
  // start.
  plot->sizeOption = command->add_option("--size", plot->size, "Picture size (default 800x400)")
                         ->check(displaySizeCheck())
                         ->option_text("WxH");
  return {command, [plot](std::ostream& out, std::ostream& err) {
            // Without --size the width and height keep the defaults of PlotOptions. With "640x360"
            // the scan stores 640 and 360.
            if (plot->sizeOption->count() > 0) {
              std::sscanf(plot->size.c_str(), "%dx%d", &plot->options.width, &plot->options.height);
            }
            return plotVerb(plot->options, out, err);
          }};
}

Verb addImportObjVerb(CLI::App& app) {
  auto files = std::make_shared<Files>();
  auto* command =
      app.add_subcommand("import-obj", "Print an ExternalScene operator for a Wavefront OBJ");
  command->add_option("FILE", files->input, "The OBJ file")->required();
  command->add_option("-o,--output", files->output, "Write to a file instead of stdout")
      ->check(outputFileName());
  return {command, [files](std::ostream& out, std::ostream& err) {
            return importObjVerb(files->input, files->output, out, err);
          }};
}

// Has no input at all, because the reference describes the format and not a project.
Verb addDocsVerb(CLI::App& app) {
  auto files = std::make_shared<Files>();
  auto* command =
      app.add_subcommand("docs", "Print the per-class reference of the text project format");
  command->add_option("-o,--output", files->output, "Write to a file instead of stdout")
      ->check(outputFileName());
  return {command, [files](std::ostream& out, std::ostream& err) {
            return docsVerb(files->output, out, err);
          }};
}

// The output name is handed on whole; its ending, which chooses the picture format, is not looked
// at here.
Verb addGraphVerb(CLI::App& app) {
  auto graph = std::make_shared<GraphOptions>();
  auto* command = app.add_subcommand(
      "graph", "Draw the operator graph (operators, inputs, links, clips) with Graphviz");
  command->add_option("PROJECT", graph->input, "Stream or text project")->required();
  command
      ->add_option("-o,--output", graph->output,
                   "FILE.svg, .png or .pdf (needs Graphviz), or FILE.dot; default: DOT "
                   "on stdout")
      ->check(outputFileName());
  command->add_option("--from", graph->from,
                      "Only this operator (label or index) and what it depends on");
  return {command,
          [graph](std::ostream& out, std::ostream& err) { return graphVerb(*graph, out, err); }};
}

Verb addMusicVerb(CLI::App& app) {
  auto music = std::make_shared<MusicOptions>();
  // The music options are declared elsewhere, but the ownership is the same: addMusicCommand gets
  // a reference to the object that run keeps alive.
  CLI::App* command = addMusicCommand(app, *music);
  return {command,
          [music](std::ostream& out, std::ostream& err) { return musicVerb(*music, out, err); }};
}

Verb addFarmVerb(CLI::App& app) {
  struct Farm {
    FarmOptions options;
    DisplayOptions display;
    // Plain landing places for CLI11. The values in FarmOptions can be unset, and these are copied
    // there only if the option was used.
    double from = 0.0, to = 0.0;
    // They tell "not given" from "given as 0", which the numbers above cannot do. They belong to
    // the app, which is still alive when runTool calls run.
    CLI::Option *fromOption = nullptr, *toOption = nullptr;
  };
  auto farm = std::make_shared<Farm>();
  FarmOptions& options = farm->options;
  auto* command = app.add_subcommand(
      "farm",
      "Export a video in chunks rendered in parallel, here and on other machines over ssh (GNU "
      "parallel), joined without encoding again; the soundtrack is added once");
  // Not required, unlike the project of the other verbs: left out, the input stays empty and the
  // demo is exported.
  command->add_option("PROJECT", options.input, "Stream or text project (default: the demo)");
  command->add_option("-o,--output", options.output, "The video file, .mkv or .mp4")
      ->check(outputFileName())
      ->required();
  command->add_option("--jobs", options.jobs, "Job slots per host (default: one per core)")
      ->check(CLI::Range(1, 1024));
  command
      ->add_option("--hosts", options.hosts,
                   "Hosts to render on, one ssh login per line as GNU parallel reads them "
                   "(\":\" is this machine; default: this machine only)")
      ->check(CLI::ExistingFile);
  command
      ->add_option("--chunks", options.chunks,
                   "Chunks to split the frames into (default: 4 per job slot, none shorter than "
                   "5 s unless every slot needs one)")
      ->check(CLI::Range(1, 1000000));
  // Counts the tries after the first, so 0 is a valid choice and means a single try.
  command
      ->add_option("--retries", options.retries,
                   "Tries of a failed chunk after its first, on another host where there is "
                   "one (default 2)")
      ->check(CLI::Range(0, 100));
  // A percentage of the median time: with 400 and a median of 30 s, a chunk is ended after 120 s.
  command
      ->add_option("--chunk-timeout", options.chunkTimeoutPercent,
                   "End and try again a chunk that runs longer than this many percent of the "
                   "median chunk's time so far (default 400; 0: never)")
      ->check(CLI::Range(0, 100000));
  // The bounds are doubles, so fractions such as 0.5 are accepted, while 0 is refused because no
  // host could answer in no time.
  command
      ->add_option("--host-timeout", options.hostTimeoutSeconds,
                   "Leave out a host that does not run a command within this many seconds "
                   "(default 20)")
      ->check(CLI::Range(0.1, 3600.0));
  command->add_option("--player", options.player,
                      "The player to run and send (default: the halvik beside halvik-tool)");
  command->add_option("--fps", options.fps, "Frame rate (default 60)")->check(CLI::Range(1, 1000));
  farm->fromOption = command->add_option("--from", farm->from, "Start in seconds (default 0)")
                         ->check(CLI::NonNegativeNumber);
  farm->toOption =
      command->add_option("--to", farm->to, "End in seconds (default: the end of the demo)")
          ->check(CLI::NonNegativeNumber);
  command->add_option("--music", options.music,
                      "The soundtrack (default: found as the player finds it)");
  // The accepted names come from kEncoderPresets, so a preset added to that array is accepted here
  // without another change. IsMember needs a container, hence the copy into a vector.
  command
      ->add_option("--encoder-preset", options.encoderPreset,
                   "Video encoder speed (default medium)")
      ->check(CLI::IsMember(
          std::vector<std::string>(std::begin(kEncoderPresets), std::end(kEncoderPresets))));
  command
      ->add_option("--encoder-quality", options.encoderQuality,
                   "Video quality as a CRF, 0 (lossless) .. 51 (default 18)")
      ->check(CLI::Range(0, 51));
  farm->display.addTo(*command, DisplayOptions::Set::Frames, "Frame size (default 1024x768)");
  return {command, [farm](std::ostream& out, std::ostream& err) {
            FarmOptions& chosen = farm->options;
            // Copied only when given, so that an unset end keeps meaning the end of the demo and
            // does not become 0 seconds.
            if (farm->fromOption->count() > 0) chosen.from = farm->from;
            if (farm->toOption->count() > 0) chosen.to = farm->to;
            // Can be judged here only when both ends are known. "--from 30 --to 30" is refused, as
            // the range would hold no frame. The check stands before farmVerb so that a mistyped
            // range starts no work.
            if (chosen.from && chosen.to && *chosen.to <= *chosen.from) {
              err << "halvik-tool: farm: --to must be later than --from\n";
              return kUsageError;
            }
            // The frames are rendered by player processes, so the display options are turned back
            // into arguments for them and not applied to settings in this process.
            chosen.displayArguments = farm->display.playerArguments();
            return farmVerb(chosen, out, err);
          }};
}

// A word in the verb's place that is no verb: say so, rather than that a verb is missing.
bool reportUnknownVerb(const CLI::App& app, int argc, const char* const* argv, std::ostream& err) {
  // Looks at the first word only. With no word at all, or an option first as in "--allow-folder x
  // frame", the line is left to CLI11's own messages.
  if (argc <= 1 || argv[1][0] == '-') return false;
  const std::string word = argv[1];
  // The filter matters: without one, CLI11 returns the subcommands that were parsed, and nothing
  // has been parsed yet.
  const auto verbs = app.get_subcommands([](const CLI::App*) { return true; });
  // check_name is CLI11's own test for a subcommand's name, so this agrees with what the parser
  // would accept.
  const bool known = std::any_of(verbs.begin(), verbs.end(),
                                 [&](const CLI::App* verb) { return verb->check_name(word); });
  if (known) return false;
  std::string names;
  for (const CLI::App* verb : verbs) names += (names.empty() ? "" : ", ") + verb->get_name();
  err << "halvik-tool: unknown verb '" << word << "' (the verbs: " << names << ")\n"
      << "Try 'halvik-tool --help' for more information.\n";
  return true;
}

}  // namespace

// The order matters throughout: the verbs are declared, the first word is checked against them,
// the line is parsed into their options, and then the chosen verb runs. The app is a local that
// owns the subcommands, so the verb has to run before this function returns.
int runTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "halvik-tool: compiles, decompiles, inspects and renders project streams and "
      "text projects. Every FILE may be a binary stream or a text project.",
      "halvik-tool");
  // Exactly one verb: parsing fails on a line without any, which the dispatch at the end counts
  // on.
  app.require_subcommand(1);
  app.set_version_flag("--version", versionLine("halvik-tool"),
                       "Print the version and the source revision, and end");

  // Before the verb or after it: the verbs pass what they do not know to here.
  app.fallthrough();
  // The function is called from within app.parse, so the folders are allowed before a verb opens
  // its project, wherever the option stands on the line.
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
      ->take_all();

  // In the order --help lists them.
  const std::vector<Verb> verbs = {
      addCompileVerb(app), addDecompileVerb(app), addInfoVerb(app),  addValidateVerb(app),
      addBitmapVerb(app),  addMeasureVerb(app),   addFrameVerb(app), addSheetVerb(app),
      addPlotVerb(app),    addImportObjVerb(app), addDocsVerb(app),  addGraphVerb(app),
      addMusicVerb(app),   addFarmVerb(app)};

  // Has to come after the verbs are registered, as it compares against them, and before parsing,
  // which would throw its own error first.
  if (reportUnknownVerb(app, argc, argv, err)) return kUsageError;
  try {
    // CLI11 reports help and version by throwing too, and both types derive from ParseError. Their
    // handlers must stay ahead of that one, or --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Prints the help text to out and returns the exit code for success.
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    // As GNU tools do: the problem in one line, then where to read more.
    const std::string message = e.what();
    // Keeps the first line of the message. Without a line break, find gives npos and substr
    // returns the whole text.
    err << "halvik-tool: " << message.substr(0, message.find('\n')) << "\n"
        << "Try 'halvik-tool --help' for more information.\n";
    return kUsageError;
  }

  for (const Verb& verb : verbs) {
    // An App converts to true once it was parsed, so this picks the verb that stood on the line.
    if (*verb.command) return verb.run(out, err);
  }
  // A fallback for the compiler and for safety's sake: require_subcommand has already turned a
  // line without a verb into a parse error.
  return kUsageError;
}

}  // namespace halvik::tool
