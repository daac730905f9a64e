// The voices an instrument plays its notes with: a synth voice (oscillators and noise, the
// amplitude envelope, the filter with its envelope and key tracking, drive; pitch sweep,
// vibrato and glide) and a drum voice (a drum hit through the instrument's filter and drive).
//
// A voice renders at most kControlBlock frames at a time and adds them to the
// instrument's buffers; the instrument's automation reaches it through VoiceControl.
#pragma once

#include <array>
#include <cstdint>

#include "synth/drums.h"
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/mixer.h"
#include "synth/oscillators.h"
#include "synth/score.h"

namespace halvik::synth {

// True when every voice's filter would be the same linear filter (no envelope, key
// tracking or LFO on it, and no drive after it): the instrument then filters the sum of its
// voices once instead of each voice on its own, which sounds the same.
bool filterIsShared(const Instrument& patch);

// What the instrument's automation says at the start of a block.
struct VoiceControl {
  float cutoff = 2000.0f;
  float resonance = 0.0f;
  float transpose = 0.0f;
};

class SynthVoice {
 public:
  // glideFrom: the pitch to slide from (the instrument's last note), or a negative value.
  void start(const Instrument& patch, int key, float velocity, int64_t gate, uint32_t seed,
             float glideFrom);
  // Adds n frames into left and right; false once the voice has fallen silent.
  bool render(const Instrument& patch, const VoiceControl& control, float* left, float* right,
              int n);
  // Releases the note now (a new note takes the voice, or a choke).
  void release();
  bool active() const { return active_; }
  bool released() const { return gateLeft_ < 0; }
  int64_t order() const { return order_; }
  void setOrder(int64_t order) { order_ = order; }
  float pitch() const { return pitch_; }

 private:
  void updateControl(const Instrument& patch, const VoiceControl& control, int n);

  std::array<UnisonOscillator, 4> oscillators_;
  std::array<float, 4> oscillatorLevels_{};
  std::array<float, 4> oscillatorOffsets_{};  // semitones
  int oscillatorCount_ = 0;
  bool ownFilter_ = false;  // the voice filters itself (the instrument's filter is not shared)
  bool stereo_ = false;
  NoiseSource noise_;
  Adsr amp_, filterEnvelope_;
  SvfCoefficients filter_;
  SvfState filterLeft_, filterRight_;
  Drive drive_;
  float velocity_ = 1.0f;
  int key_ = 60;
  float pitch_ = 60.0f;  // sounding pitch without sweep, vibrato and transposition
  float glideStep_ = 1.0f;
  float sweep_ = 0.0f, sweepStep_ = 1.0f;
  float lfoPhase_ = 0.0f, lfoFade_ = 1.0f, lfoFadeStep_ = 1.0f;
  int64_t gateLeft_ = -1;  // frames until release; negative once released
  int64_t order_ = 0;
  bool active_ = false;
};

class DrumHitVoice {
 public:
  void start(const Instrument& patch, float velocity, uint32_t seed);
  bool render(const Instrument& patch, const VoiceControl& control, float* out, int n);
  void choke() { hit_.choke(); }
  bool active() const { return hit_.active(); }
  int64_t order() const { return order_; }
  void setOrder(int64_t order) { order_ = order; }

 private:
  DrumVoice hit_;
  SvfState filter_;
  Drive drive_;
  bool ownFilter_ = false;
  int64_t order_ = 0;
};

}  // namespace halvik::synth
