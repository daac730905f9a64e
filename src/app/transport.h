// Transport: the keys with which an author moves through the demo while it plays. Every
// action moves the music clock, so the picture (which follows the clock) and the sound stay
// together:
//   Space        pause / resume (at the end of the demo: play again from 0)
//   Left, Right  one second back / on; with Shift to the bar start before / after (bars of the
//                project's tempo, else of 2 s; Shift+Left within half a second, or half a
//                bar, after a bar start goes to the one before it)
//   Page Up/Down the previous / next clip start of the first track (Page Up within half a
//                second after a start goes to the one before it)
//   Home         second 0
// Every seek lands on the first millisecond at or after its time (playPositionAtOrAfter),
// so a bar or clip start between milliseconds shows what starts there.
//   L            loop marks: the first press sets the start, the second the end, the third
//                clears them; while both are set, playing past the end goes back to the start
#pragma once

#include <cstdio>
#include <optional>

#include "app/project_outline.h"
#include "platform/music.h"
#include "platform/render_surface.h"

namespace halvik {

class Transport {
 public:
  // A Page Up this close after a clip start goes to the start before it.
  static constexpr double kPreviousClipGrace = 0.5;
  // A start this little before the position (the clock's millisecond) is reached.
  static constexpr double kReached = 0.0005;

  // log (may be null) gets one line per action.
  Transport(MusicClock& clock, std::FILE* log = nullptr) : clock_(clock), log_(log) {}

  // The project whose tempo and first track the keys use (may change on reload).
  void setOutline(const ProjectOutline* outline) { outline_ = outline; }

  // Acts on a transport key; false for keys that are not the transport's.
  bool handle(const KeyPress& press);
  // Before reading the position for a frame: back to the loop start once past its end.
  void keepInLoop();

  std::optional<double> loopStart() const { return loopStart_; }
  std::optional<double> loopEnd() const { return loopEnd_; }

 private:
  void seekTo(double seconds, const char* what);
  double barSeconds() const;
  double nextBarStart(double position) const;
  double previousBarStart(double position) const;
  double previousClipStart(double position) const;
  std::optional<double> nextClipStart(double position) const;
  void markLoop(double position);

  MusicClock& clock_;
  std::FILE* log_;
  const ProjectOutline* outline_ = nullptr;
  std::optional<double> loopStart_;
  std::optional<double> loopEnd_;
};

}  // namespace halvik
