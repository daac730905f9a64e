// Synthesized drums: a kick from a sine with pitch and amplitude envelopes and a click, a
// snare from a tone plus band-passed noise, a clap from bursts of band-passed noise with a
// faint tone in them, and
// closed and open hats and a crash from six detuned square waves plus noise, high passed.
//
// Every decay is a T60: the time in which the part falls by 60 dB. A hit ends once its
// loudest part has fallen by 80 dB.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "synth/filter.h"
#include "synth/oscillators.h"

namespace halvik::synth {

enum class DrumKind { Kick, Snare, Clap, ClosedHat, OpenHat, Crash };

// Names as the score writes them: kick, snare, clap, closedHat, openHat, crash.
std::string_view drumKindName(DrumKind kind);
std::optional<DrumKind> drumKindFromName(std::string_view name);

struct DrumSettings {
  float tune = 50.0f;        // Hz: the kick's resting pitch, the snare's and clap's tone, the
                             // metal's base
  float sweep = 160.0f;      // Hz: where the kick's (and snare's) pitch starts
  float pitchDecay = 0.15f;  // s: the pitch fall from sweep to tune
  float decay = 0.5f;        // s: the body (kick and snare tone, clap tail, hats)
  float tone = 1.0f;         // level of the tonal part (sine, or the hats' metal)
  float noise = 0.0f;        // level of the noise part
  float noiseDecay = 0.2f;   // s: the snare's noise
  float cutoff = 2000.0f;    // Hz: the noise band's centre (snare, clap) or the high pass (hats)
  float click = 0.3f;        // level of the kick's click
  float spread = 0.011f;     // s: the spacing of the clap's bursts
};

// The settings a kind starts from before the score changes any of them.
DrumSettings drumDefaults(DrumKind kind);

class DrumVoice {
 public:
  void start(DrumKind kind, const DrumSettings& settings, float velocity, uint32_t seed);
  // Adds the next n samples of the hit into out; false once the hit has ended (the samples
  // after its end are left untouched).
  bool render(float* out, int n);
  bool active() const { return active_; }
  // Fades the hit out within a few milliseconds (an open hat choked by a closed one).
  void choke();

 private:
  float nextKick();
  float nextSnare();
  float nextClap();
  float nextMetal();
  template <float (DrumVoice::*Next)()>
  bool renderWith(float* out, int n);

  DrumKind kind_ = DrumKind::Kick;
  bool active_ = false;
  float velocity_ = 1.0f;
  int64_t age_ = 0, length_ = 0;
  // Pitch.
  float phase_ = 0.0f, tune_ = 0.0f, sweepLeft_ = 0.0f, sweepStep_ = 1.0f;
  // Envelopes (levels and their per-sample factors).
  float body_ = 0.0f, bodyStep_ = 1.0f;
  float noiseLevel_ = 0.0f, noiseStep_ = 1.0f;
  float click_ = 0.0f, clickStep_ = 1.0f;
  float toneGain_ = 1.0f, noiseGain_ = 0.0f;
  float chokeLevel_ = 1.0f, chokeStep_ = 1.0f;
  // Clap bursts.
  int64_t burstSpacing_ = 1;
  float burstStep_ = 1.0f;
  // Metal.
  std::array<float, 6> metalPhase_{}, metalIncrement_{};
  NoiseSource noise_;
  SvfCoefficients noiseFilter_;
  SvfState noiseState_;
};

}  // namespace halvik::synth
