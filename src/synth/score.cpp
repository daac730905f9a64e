// The score model (see score.h).
#include "synth/score.h"

#include <cmath>

namespace halvik::synth {

// At 120 beats a minute in 4/4 a bar is 88200 frames: bar 1 gives 0, bar 2.5 gives 132300.
int64_t Score::frameOfBar(double bar) const {
  return std::llround((bar - 1.0) * framesPerBar());
}

int Score::findInstrument(const std::string& name) const {
  for (size_t i = 0; i < instruments.size(); ++i) {
    if (instruments[i].name == name) return int(i);
  }
  return -1;
}

}  // namespace halvik::synth
