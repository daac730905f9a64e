// Progress of long work on a terminal or in a log (see progress_report.h).
#include "platform/progress_report.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace halvik {

namespace {

// Turns a stream of update calls into a redrawn bar or occasional log lines. The constructor
// settles which form applies and when time starts; update clamps the amount, decides whether
// anything is due, and has details build the text both forms share. The terminal path remembers
// the time and width of its last bar, the other path the last tenth it printed. finish, also run
// by the destructor, closes the bar's line, so the stream must outlive the report.
double steadySeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Rounds before splitting, so 59.6 seconds becomes 60 and prints as 1:00, not 0:60.
std::string minutesAndSeconds(double seconds) {
  const long long whole = std::llround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

ProgressReport::ProgressReport(std::FILE* out, Work work, std::function<double()> clock)
    : out_(out),
      work_(std::move(work)),
      clock_(clock ? std::move(clock) : std::function<double()>(steadySeconds)) {
  // The negated test also catches NaN; everything below divides by total.
  if (!(work_.total > 0.0)) work_.total = 1.0;
  terminal_ = out_ != nullptr && isatty(fileno(out_)) == 1;
  started_ = clock_();
}

ProgressReport::~ProgressReport() {
  finish();
}

// "120/300 frames, 1.25x, 0:12 left": what is known so far.
std::string ProgressReport::details(double done, double elapsed) const {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  char part[96];
  if (work_.unit != nullptr) {
    std::snprintf(part, sizeof part, "%lld/%lld %s", static_cast<long long>(done),
                  static_cast<long long>(work_.total), work_.unit);
    add(part);
  }
  // Rates need a moment of work behind them to mean anything.
  if (elapsed >= 1.0 && done > 0.0) {
    if (work_.unitsPerSecond > 0.0) {
      std::snprintf(part, sizeof part, "%.2fx", done / elapsed / work_.unitsPerSecond);
      add(part);
    }
    // Assumes the average pace so far holds: 120 of 300 after 8 seconds leaves 8 * 180 / 120 = 12,
    // shown as 0:12 left.
    if (done < work_.total) add(minutesAndSeconds(elapsed * (work_.total - done) / done) + " left");
  }
  return text;
}

void ProgressReport::drawBar(double done, double elapsed) {
  constexpr int kWidth = 30;
  const int filled = int(kWidth * done / work_.total);
  std::string text = work_.label + " [";
  for (int i = 0; i < kWidth; ++i) text += i < filled ? '#' : '.';
  char percent[16];
  std::snprintf(percent, sizeof percent, "] %3d%%", int(100.0 * done / work_.total));
  text += percent;
  const std::string more = details(done, elapsed);
  if (!more.empty()) text += "  " + more;
  // A shorter text than the last one would leave the end of the last one behind.
  const size_t width = text.size();
  if (width < lastWidth_) text.append(lastWidth_ - width, ' ');
  // Keeps the width without the padding, so blanks are not carried into later redraws.
  lastWidth_ = width;
  std::fprintf(out_, "\r%s", text.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressReport::update(double done) {
  if (out_ == nullptr || finished_) return;
  done = std::clamp(done, 0.0, work_.total);
  const double now = clock_();
  const double elapsed = now - started_;
  if (terminal_) {
    const bool complete = done >= work_.total;
    // Completed work skips the wait, so the bar does not stay short of 100%.
    if (!complete && lastDrawn_ >= 0.0 && now - lastDrawn_ < kRedrawSeconds) return;
    lastDrawn_ = now;
    drawBar(done, elapsed);
    return;
  }
  const int tenth = int(std::floor(10.0 * done / work_.total));
  // The quiet period leaves lastTenth_ alone, so the first update after it prints at once if a
  // tenth has passed. A jump from 15% to 47% prints one line, since 4 > 1.
  if (elapsed < kQuietSeconds || tenth <= lastTenth_) return;
  lastTenth_ = tenth;
  const std::string more = details(done, elapsed);
  std::fprintf(out_, "%s: %d%%%s%s%s\n", work_.label.c_str(), int(100.0 * done / work_.total),
               more.empty() ? "" : " (", more.c_str(), more.empty() ? "" : ")");
  std::fflush(out_);
}

void ProgressReport::finish() {
  if (finished_) return;
  finished_ = true;
  if (terminal_ && drawn_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
}

}  // namespace halvik
