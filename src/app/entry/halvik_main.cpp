// The halvik player: plays the demo (or a project given with --project, watched for changes
// with --watch), renders it headless into a video, PNG frames or a screenshot, or times
// every frame (--benchmark).
#include <iostream>

#include "app/benchmark.h"
#include "app/command_line.h"
#include "app/exporter.h"
#include "app/run_plan.h"
#include "app/startup.h"
#include "platform/large_stack.h"
#include "platform/text_rasterizer.h"
#include "project/embedded_stream.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/track_selection.h"

namespace {

int runMode(halvik::CommandLine& line) {
  using namespace halvik;
  // A watched project is read by the player itself: one that fails to load still opens the
  // window, which shows why until the file is fixed.
  if (line.mode == RunMode::Play && !line.player.watchPath.empty()) {
    return runPlayer(line.player, {}, {});
  }
  // An external project is checked as untrusted input before anything is created; the
  // built-in one is read here too, so that its plan knows its timeline.
  ProjectFile file;
  if (!line.projectPath.empty()) {
    file = readProjectFile(line.projectPath, operatorCatalog(), true);
    if (file.document == nullptr) {
      if (file.errors.empty()) std::cerr << "halvik: " << file.error << "\n";
      for (const std::string& e : file.errors) std::cerr << "halvik: " << e << "\n";
      return 1;
    }
    for (const std::string& w : file.warnings) std::cerr << "halvik: " << w << "\n";
  } else {
    file = readProjectBytes(embeddedProjectStream(), "the built-in demo", operatorCatalog(), true);
  }
  if (file.document == nullptr) {
    std::cerr << "halvik: " << file.error << "\n";
    return 1;
  }
  if (std::string error; !line.run.tracks.empty() &&
                         !applyTrackSelection(file, line.run.tracks, operatorCatalog(), error)) {
    std::cerr << "halvik: " << error << "\n";
    return 1;
  }
  // What the project says of its music and length travels beside its stream into the plan.
  const ProjectFacts facts = projectFactsOf(file);
  const std::span<const uint8_t> stream = file.bytes;
  // The project file's document was read and checked above: the loader builds it as it
  // stands.
  switch (line.mode) {
    case RunMode::Export: {
      const RunPlan plan = makeRunPlan(runPurposeOf(line.exporting.kind), line.exporting, facts);
      return runExport(line.exporting, plan, stream, std::move(file.document));
    }
    case RunMode::Benchmark: {
      const RunPlan plan = makeRunPlan(RunPurpose::Benchmark, line.benchmark, facts);
      return runBenchmark(line.benchmark, plan, stream, file.mainLabels, std::move(file.document));
    }
    case RunMode::Plan: {
      const RunPlan plan = makeRunPlan(line.planPurpose, line.run, facts);
      std::cout << runPlanJson(plan) << "\n";
      return 0;
    }
    case RunMode::Play:
    case RunMode::Exit:
      break;
  }
  return runPlayer(line.player, facts, stream, file.mainLabels, std::move(file.document));
}

int runHalvik(int argc, char** argv) {
  using namespace halvik;
  // A face the text asks for and nobody has, said once instead of drawn silently otherwise.
  textRasterizer().setWarningHandler(
      [](const std::string& message) { std::cerr << "halvik: " << message << "\n"; });
  CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
  if (line.mode == RunMode::Exit) return line.exitCode;
  const int code = runMode(line);
  // The report's last line, however the run ended (a project that does not read included).
  line.run.report.end(code);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Deep graphs recurse deeply (see large_stack.h).
  return halvik::runOnLargeStack([&] { return runHalvik(argc, argv); });
}
