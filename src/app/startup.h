// The player's start-up sequence: display settings (setup dialog or command line), the
// frame size, the window and its GL context, the entry points, the loading phase
// with its progress screen, the music, the main loop, exit code 0 when the demo ends (its
// music and its timeline have both ended).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/project_loading.h"
#include "app/project_music.h"
#include "app/run_plan.h"
#include "core/display_settings.h"
#include "graph/project_loader.h"
#include "platform/music.h"
#include "project/track_selection.h"

namespace halvik {

// The player's own options; the display settings, the music and the tracks are the run's
// (RunOptions).
struct PlayerOptions : RunOptions {
  // Show the setup dialog (no display option on the command line).
  bool askForSettings = true;
  // --watch: the project file to load, show and load again whenever it changes (the stream
  // given to runPlayer is then unused). Empty: play the stream. The tracks are applied to it
  // at every load; a project given as a stream has them applied already.
  std::string watchPath;
  // --sync: the sync-tracker editor to connect to ("[HOST:]PORT", "" for 127.0.0.1:1338).
  std::optional<std::string> sync;
};

// The demo's clock for a soundtrack (see project_music.h) and its scan: the music, then
// silence up to the timeline's end, or for the project's own length when it has one. say:
// print the line about the music (length, damage, silence); else only a missing audio output.
std::unique_ptr<DemoClock> openDemoMusic(const Soundtrack& track, const MusicScan& scan,
                                         double timelineEnd, std::optional<double> ownLength,
                                         bool say);

// Runs the player on the stream (the embedded one, or a project given on the command line;
// project: what it says of itself, for its run plan; textLabels are a text project's labels,
// label -> main-graph index); returns the process exit code.
// checked: the document the stream was read into and checked as, built as it stands.
int runPlayer(const PlayerOptions& options, const ProjectFacts& project,
              std::span<const uint8_t> stream,
              const std::map<std::string, int32_t>& textLabels = {},
              std::unique_ptr<StreamDocument> checked = nullptr);

}  // namespace halvik
