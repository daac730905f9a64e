// Automation: a parameter that moves along the song, through points placed on bars and
// straight lines between them (for a cutoff, straight in octaves, so a sweep rises evenly
// to the ear). Before the first point it holds the first value, after the last the last.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/score.h"

namespace halvik::synth {

class AutomationCurve {
 public:
  AutomationCurve() = default;
  AutomationCurve(const Automation& automation, const Score& score);
  // The value at a frame; frames asked for in increasing order are found in constant time.
  float valueAt(int64_t frame);
  bool empty() const { return frames_.empty(); }

 private:
  std::vector<int64_t> frames_;
  std::vector<float> values_;  // in octaves for a cutoff
  bool logarithmic_ = false;
  size_t cursor_ = 0;
};

}  // namespace halvik::synth
