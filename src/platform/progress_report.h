// ProgressReport: how far long work has come, on standard error (or another stream), in the
// form that suits where the stream goes:
//   - a terminal gets a bar that is redrawn in place (carriage return) at most four times a
//     second and ends its line when the work ends;
//   - anything else (a log file, a pipe, CI) gets whole lines, and only for long work: nothing
//     in the first kQuietSeconds, then one line each time the work passes into another tenth
//     of the whole (so at most ten lines, however long it runs). Work that ends within
//     kQuietSeconds prints nothing at all.
// A report on a null stream prints nothing. It does not decide whether progress is wanted (a
// --quiet option is the caller's); it decides only how to show it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace halvik {

class ProgressReport {
 public:
  // Before this much time has passed, a stream that is not a terminal gets nothing.
  static constexpr double kQuietSeconds = 2.0;
  // The least time between two redraws of the terminal bar.
  static constexpr double kRedrawSeconds = 0.25;

  struct Work {
    std::string label;            // what is done: "export", "loading"
    double total = 1.0;           // the whole, in the units update counts
    const char* unit = nullptr;   // e.g. "frames": shown as "done/total frames"; null: none
    double unitsPerSecond = 0.0;  // > 0: shows the speed against real time (frames of a video
                                  // at its frame rate: 2.00x is twice as fast as it plays)
  };

  // clock gives seconds on a steady clock (tests step it by hand); the default is the
  // process's steady clock.
  ProgressReport(std::FILE* out, Work work, std::function<double()> clock = {});
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;
  ~ProgressReport();

  // done of the whole (clamped to 0 .. total).
  void update(double done);
  // Ends the terminal's line (once); later updates print nothing.
  void finish();

  bool toTerminal() const { return terminal_; }

 private:
  std::string details(double done, double elapsed) const;
  void drawBar(double done, double elapsed);

  std::FILE* out_;
  Work work_;
  std::function<double()> clock_;
  bool terminal_ = false;
  double started_ = 0.0;
  double lastDrawn_ = -1.0;  // when the bar was last drawn (terminal)
  int lastTenth_ = 0;        // the tenth of the last line (not a terminal)
  size_t lastWidth_ = 0;     // the length of the bar's last text, to blank what is left of it
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace halvik
