// The halvik player: plays the demo (or a project given with --project), or renders it
// headless into a video, PNG frames or a screenshot.
#include <iostream>

#include "app/command_line.h"
#include "app/exporter.h"
#include "app/startup.h"
#include "platform/large_stack.h"
#include "project/embedded_stream.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"

namespace {

int runHalvik(int argc, char** argv) {
  using namespace halvik;
  const CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
  switch (line.mode) {
    case RunMode::Exit:
      return line.exitCode;
    case RunMode::Export:
    case RunMode::Play:
      break;
  }
  // An external project is checked as untrusted input before anything is created.
  ProjectFile external;
  std::span<const uint8_t> stream = embeddedProjectStream();
  if (!line.projectPath.empty()) {
    external = readProjectFile(line.projectPath, operatorCatalog(), true);
    if (external.document == nullptr) {
      std::cerr << "halvik: " << external.error << "\n";
      return 1;
    }
    stream = external.bytes;
  }
  if (line.mode == RunMode::Export) return runExport(line.exporting, stream);
  return runPlayer(line.player, stream);
}

}  // namespace

int main(int argc, char** argv) {
  // Deep graphs recurse deeply (see large_stack.h).
  return halvik::runOnLargeStack([&] { return runHalvik(argc, argv); });
}
