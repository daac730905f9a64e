// The halvik player: plays the demo (or a project given with --project, watched for changes
// with --watch), renders it headless into a video, PNG frames or a screenshot, or times
// every frame (--benchmark).
#include <iostream>

#include "app/benchmark.h"
#include "app/command_line.h"
#include "app/exporter.h"
#include "app/startup.h"
#include "platform/large_stack.h"
#include "platform/text_rasterizer.h"
#include "project/embedded_stream.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/track_selection.h"

namespace {

int runHalvik(int argc, char** argv) {
  using namespace halvik;
  // A face the text asks for and nobody has, said once instead of drawn silently otherwise.
  textRasterizer().setWarningHandler(
      [](const std::string& message) { std::cerr << "halvik: " << message << "\n"; });
  CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
  if (line.mode == RunMode::Exit) return line.exitCode;
  // A watched project is read by the player itself: one that fails to load still opens the
  // window, which shows why until the file is fixed.
  if (line.mode == RunMode::Play && !line.player.watchPath.empty()) {
    return runPlayer(line.player, {});
  }
  // An external project is checked as untrusted input before anything is created.
  ProjectFile external;
  std::span<const uint8_t> stream = embeddedProjectStream();
  if (!line.projectPath.empty()) {
    external = readProjectFile(line.projectPath, operatorCatalog(), true);
    if (external.document == nullptr) {
      if (external.errors.empty()) std::cerr << "halvik: " << external.error << "\n";
      for (const std::string& e : external.errors) std::cerr << "halvik: " << e << "\n";
      return 1;
    }
    for (const std::string& w : external.warnings) std::cerr << "halvik: " << w << "\n";
    stream = external.bytes;
    // A text project's music and length travel beside its stream.
    const ProjectMusic music = projectMusicOf(external);
    line.exporting.project = music;
    line.benchmark.project = music;
    line.player.project = music;
  }
  if (!line.tracks.empty()) {
    if (line.projectPath.empty()) {
      external = readProjectBytes(stream, "the built-in demo", operatorCatalog(), true);
    }
    std::string error;
    if (external.document == nullptr ||
        !applyTrackSelection(external, line.tracks, operatorCatalog(), error)) {
      std::cerr << "halvik: " << (external.document == nullptr ? external.error : error) << "\n";
      return 1;
    }
    stream = external.bytes;
  }
  switch (line.mode) {
    // The project file's document was read and checked above: the loader builds it as it
    // stands (the built-in demo, read by no one yet, is read by the loader).
    case RunMode::Export:
      return runExport(line.exporting, stream, std::move(external.document));
    case RunMode::Benchmark:
      return runBenchmark(line.benchmark, stream, external.mainLabels,
                          std::move(external.document));
    case RunMode::Play:
    case RunMode::Exit:
      break;
  }
  return runPlayer(line.player, stream, external.mainLabels, std::move(external.document));
}

}  // namespace

int main(int argc, char** argv) {
  // Deep graphs recurse deeply (see large_stack.h).
  return halvik::runOnLargeStack([&] { return runHalvik(argc, argv); });
}
