// SyncSession: the watched player's live link to a sync-tracker editor (--sync). The text
// project names the curves the editor may drive ({sync: "group:name"}); the session asks the
// editor for those tracks, and before each frame:
//   - a track the editor has keyed drives its curve (the value at the frame's row); a track
//     without keys leaves the curve as the project wrote it;
//   - the editor's row seeks the player (picture and music together), its pause pauses;
//   - the player tells the editor its row as it plays.
// Rows are beats times kRowsPerBeat at the project's tempo (120 bpm without one). Without an
// editor the player says so in one line and plays on; an editor that goes away leaves its
// last keys in force. SAVE_TRACKS writes each keyed track into the text project in place of
// its {sync: ...} curve, as {sync: TRACK, step|linear: KEYS} (smooth and ramp segments as
// linear keys every row), changing nothing else of the text; the watcher then loads it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/music.h"
#include "sync/tracker_link.h"

namespace halvik {

class AnimationOperator;
class LiveProject;

inline constexpr double kRowsPerBeat = 8.0;  // unless the project sets its own

class SyncSession {
 public:
  SyncSession(sync::Endpoint endpoint, std::FILE* log)
      : endpoint_(std::move(endpoint)), log_(log) {}

  // Connects to the editor; false (after one line on the log) when none answers.
  bool connect();
  sync::TrackerLink& link() { return link_; }

  // After every load of the project: its sync curves, bound to its operators.
  void bind(LiveProject& live);
  // Reads the editor: its rows seek the clock, its pauses pause it. True when the editor
  // changed anything the window shows.
  bool poll(MusicClock& clock);
  // Sets the keyed tracks' values on their curves for the frame at t (seconds).
  void apply(float t);
  // Tells the editor the row at position (seconds).
  void reportRow(double position);
  // Writes the keyed tracks into the project's text (see above); false after a line on the
  // log when a file could not be read or written.
  bool saveTracks();

  double rowAt(double seconds) const { return seconds / secondsPerBeat_ * rowsPerBeat_; }
  double secondsAt(double row) const { return row / rowsPerBeat_ * secondsPerBeat_; }

 private:
  struct Binding {
    int track = 0;
    AnimationOperator* curve = nullptr;
  };
  sync::Endpoint endpoint_;
  std::FILE* log_;
  sync::TrackerLink link_;
  std::vector<Binding> bindings_;
  LiveProject* live_ = nullptr;
  double secondsPerBeat_ = 0.5;
  double rowsPerBeat_ = kRowsPerBeat;
};

}  // namespace halvik
