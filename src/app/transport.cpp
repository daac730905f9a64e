// The transport keys (see transport.h).
#include "app/transport.h"

#include <algorithm>
#include <cmath>

#include "graph/timeline.h"

namespace halvik {

namespace {

// The position to the millisecond, as the log prints it: a second on from it lands on a
// whole millisecond, a second after the printed one (0.2053 s: 1.205, not 1.206).
double shownMillisecond(double position) {
  return std::round(position * 1000.0) / 1000.0;
}

}  // namespace

bool Transport::handle(const KeyPress& press) {
  const double position = clock_.playPosition();
  switch (press.key) {
    case Key::Space:
      if (!clock_.isPlaying()) {
        clock_.seek(0.0);
        clock_.resume();
        if (log_ != nullptr) std::fprintf(log_, "halvik: play again from 0 s\n");
      } else if (clock_.isPaused()) {
        clock_.resume();
        if (log_ != nullptr) std::fprintf(log_, "halvik: resume at %.3f s\n", position);
      } else {
        clock_.pause();
        if (log_ != nullptr) {
          std::fprintf(log_, "halvik: pause at %.3f s\n", clock_.playPosition());
        }
      }
      return true;
    case Key::Left:
      if (press.shift) {
        seekTo(previousBarStart(position), "bar back");
      } else {
        seekTo(shownMillisecond(position) - 1.0, "back");
      }
      return true;
    case Key::Right:
      if (press.shift) {
        seekTo(nextBarStart(position), "bar on");
      } else {
        seekTo(shownMillisecond(position) + 1.0, "on");
      }
      return true;
    case Key::PageUp:
      seekTo(previousClipStart(position), "previous clip");
      return true;
    case Key::PageDown:
      if (const std::optional<double> next = nextClipStart(position)) seekTo(*next, "next clip");
      return true;
    case Key::Home:
      seekTo(0.0, "start");
      return true;
    case Key::L:
      markLoop(position);
      return true;
    case Key::O:
    case Key::S:
      return false;
  }
  return false;
}

void Transport::keepInLoop() {
  if (!loopStart_ || !loopEnd_) return;
  // Reaching the end exactly already wraps. The overshoot is dropped, not added to the start.
  if (clock_.playPosition() < *loopEnd_) return;
  clock_.seek(*loopStart_);
}

void Transport::seekTo(double seconds, const char* what) {
  clock_.seek(std::clamp(playPositionAtOrAfter(seconds), 0.0, clock_.length()));
  if (log_ != nullptr) {
    std::fprintf(log_, "halvik: %s: %.3f s\n", what, clock_.playPosition());
  }
}

double Transport::barSeconds() const {
  return outline_ != nullptr ? outline_->barTempo().secondsPerBar() : Tempo{}.secondsPerBar();
}

// Bar k starts at k * bar; a position within the clock's millisecond after a start (where a
// seek to it lands) is on it.
double Transport::nextBarStart(double position) const {
  const double bar = barSeconds();
  return (std::floor((position + kReached) / bar) + 1.0) * bar;
}

double Transport::previousBarStart(double position) const {
  const double bar = barSeconds();
  const double grace = std::min(kPreviousClipGrace, bar / 2.0);
  return std::max(0.0, std::floor((position - grace) / bar + 1e-9) * bar);
}

double Transport::previousClipStart(double position) const {
  double previous = 0.0;
  if (outline_ == nullptr) return previous;
  // The last match wins, so the starts must ascend. With starts 0, 4 and 8, position 8.3 gives 4
  // (8 is not below 7.8), while 8.6 gives 8.
  for (double start : outline_->clipStarts) {
    if (start < position - kPreviousClipGrace) previous = start;
  }
  return previous;
}

std::optional<double> Transport::nextClipStart(double position) const {
  if (outline_ == nullptr) return std::nullopt;
  // A clip start the position has reached within the clock's millisecond is behind it.
  const auto next = std::find_if(outline_->clipStarts.begin(), outline_->clipStarts.end(),
                                 [&](double start) { return start > position + kReached; });
  if (next == outline_->clipStarts.end()) return std::nullopt;
  return *next;
}

// The marks go from none, to start only, to both, then back to none.
void Transport::markLoop(double position) {
  if (loopStart_ && loopEnd_) {
    loopStart_.reset();
    loopEnd_.reset();
    if (log_ != nullptr) std::fprintf(log_, "halvik: loop cleared\n");
    return;
  }
  if (!loopStart_) {
    loopStart_ = position;
    if (log_ != nullptr) std::fprintf(log_, "halvik: loop from %.3f s\n", position);
    return;
  }
  // An end marked before the start turns the marks round; one at the start is no span.
  if (position == *loopStart_) return;
  // The end must be computed before the start is overwritten. Marks at 12 then 8 give end 12,
  // start 8; the other order would make both 8.
  loopEnd_ = std::max(position, *loopStart_);
  loopStart_ = std::min(position, *loopStart_);
  if (log_ != nullptr) {
    std::fprintf(log_, "halvik: loop %.3f s to %.3f s\n", *loopStart_, *loopEnd_);
  }
}

}  // namespace halvik
