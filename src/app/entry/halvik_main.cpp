// The halvik player: plays the demo, or renders it headless into a video, PNG frames or a
// screenshot.
#include <iostream>

#include "app/command_line.h"
#include "app/exporter.h"
#include "app/startup.h"
#include "project/embedded_stream.h"

int main(int argc, char** argv) {
  using namespace halvik;
  const CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
  switch (line.mode) {
    case RunMode::Exit:
      return line.exitCode;
    case RunMode::Export:
      return runExport(line.exporting, embeddedProjectStream());
    case RunMode::Play:
      break;
  }
  return runPlayer(line.player, embeddedProjectStream());
}
