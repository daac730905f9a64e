// Automation curves (see automation.h).
#include "synth/automation.h"

#include <cmath>

namespace halvik::synth {

// Turns a parameter's points into frames and values once, then answers valueAt by interpolating
// between the two neighbours of a frame. A cursor kept between calls counts the points at or
// before the frame; it starts over when time runs backwards.
AutomationCurve::AutomationCurve(const Automation& automation, const Score& score)
    : logarithmic_(automation.target == AutomationTarget::Cutoff) {
  for (const AutomationPoint& p : automation.points) {
    frames_.push_back(score.frameOfBar(p.bar));
    values_.push_back(logarithmic_ ? std::log2(p.value) : p.value);
  }
}

float AutomationCurve::valueAt(int64_t frame) {
  if (frames_.empty()) return 0.0f;
  if (cursor_ > 0 && frame < frames_[cursor_ - 1]) cursor_ = 0;
  while (cursor_ < frames_.size() && frames_[cursor_] <= frame) ++cursor_;
  float value;
  if (cursor_ == 0) {
    value = values_.front();
  } else if (cursor_ == frames_.size()) {
    value = values_.back();
  } else {
    // The loop leaves a <= frame < b, so the divisor stays above zero even when points share a
    // frame.
    const int64_t a = frames_[cursor_ - 1], b = frames_[cursor_];
    const float t = float(double(frame - a) / double(b - a));
    value = values_[cursor_ - 1] + (values_[cursor_] - values_[cursor_ - 1]) * t;
  }
  return logarithmic_ ? std::exp2(value) : value;
}

}  // namespace halvik::synth
