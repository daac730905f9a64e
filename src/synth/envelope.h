// The ADSR envelope of voices and filters. Times are exact in samples: the attack rises
// linearly and reaches 1 on its last sample; decay and release fall along an exponential
// curve that lands exactly on the sustain level (or 0) on their last sample, so a release
// of R seconds ends a voice R seconds after its note-off, not "almost".
#pragma once

#include <cstdint>

namespace halvik::synth {

struct AdsrShape {
  float attack = 0.002f;  // seconds
  float decay = 0.1f;     // seconds
  float sustain = 1.0f;   // level, 0 .. 1
  float release = 0.05f;  // seconds
};

class Adsr {
 public:
  enum class Stage { Idle, Attack, Decay, Sustain, Release };

  void configure(const AdsrShape& shape);
  // Starts the attack from the present level (a retriggered voice does not click).
  void noteOn();
  // Starts the release from the present level.
  void noteOff();
  // The level of the next sample.
  float next() {
    switch (stage_) {
      case Stage::Idle:
        return 0.0f;
      case Stage::Sustain:
        return level_;
      case Stage::Attack:
        return nextAttack();
      case Stage::Decay:
      case Stage::Release:
        return nextCurve();
    }
    return level_;
  }
  // The levels of the next n samples, as n calls of next() give them.
  void render(float* out, int n);
  // Advances n samples and returns the last level (for control-rate users).
  float advance(int n);
  Stage stage() const { return stage_; }
  bool idle() const { return stage_ == Stage::Idle; }
  float level() const { return level_; }

 private:
  float nextAttack();
  float nextCurve();
  void startCurve(float from, float to, int64_t samples, Stage stage);

  int64_t attackSamples_ = 1, decaySamples_ = 1, releaseSamples_ = 1;
  float sustain_ = 1.0f;
  Stage stage_ = Stage::Idle;
  float level_ = 0.0f;
  // The running segment.
  int64_t position_ = 0, length_ = 1;
  float from_ = 0.0f, to_ = 0.0f, attackStep_ = 0.0f;
  float curve_ = 1.0f, curveStep_ = 1.0f;
};

}  // namespace halvik::synth
