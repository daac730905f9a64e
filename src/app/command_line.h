// The player's command line. Without display options the setup dialog asks for the
// settings; any display option skips it and sets that choice (the others keep their
// defaults). --export, --frames and --screenshot render headless instead of playing;
// --benchmark times every frame; --watch plays a project and loads it again whenever it
// changes.
//
// A bad option or value prints one line naming the problem and a hint to --help on err and
// ends with exit code 2, as GNU tools do.
#pragma once

#include <iosfwd>
#include <string>

#include "app/benchmark.h"
#include "app/exporter.h"
#include "app/run_plan.h"
#include "app/startup.h"

namespace halvik {

enum class RunMode { Play, Export, Benchmark, Plan, Exit };

struct CommandLine {
  RunMode mode = RunMode::Play;
  int exitCode = 0;  // RunMode::Exit: 0 after --help or --version, 2 after a usage error
  // The options every mode shares, and each mode's own (which hold a copy of them).
  RunOptions run;
  PlayerOptions player;
  ExportOptions exporting;
  BenchmarkOptions benchmark;
  // RunMode::Plan (--plan): the purpose of the run whose plan is printed.
  RunPurpose planPurpose = RunPurpose::Play;
  // --project: a stream or text project to play instead of the built-in one (empty: none).
  std::string projectPath;
};

// Parses the arguments; help and version go to out, usage errors to err.
CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

}  // namespace halvik
