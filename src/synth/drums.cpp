// Synthesized drums (see drums.h).
#include "synth/drums.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

namespace {

// Builds drum hits sample by sample from decaying levels, sines, squares and filtered noise.
// DrumVoice::start turns the settings into per-sample factors and a length in samples, so it must
// come before render; render then picks the generator for the kind and adds its output until the
// age reaches that length. choke only speeds up the fade and brings the end nearer. The names
// stand in the order of DrumKind, because they are looked up by its value and turned back into it
// by index.
constexpr std::array<std::string_view, 6> kDrumNames = {"kick",      "snare",   "clap",
                                                        "closedHat", "openHat", "crash"};

// The per-sample factor of a level that falls by 60 dB in t60 seconds.
float t60Step(float t60) {
  // The constant is ln(0.001), which is -60 dB, so t60 * kSampleRateF multiplications leave a
  // thousandth of the level. The floor of 0.5 ms keeps a zero time from dividing by zero.
  return std::exp(-6.90775528f / (std::max(t60, 0.0005f) * kSampleRateF));
}

// Samples until a part with this T60 has fallen by 80 dB.
int64_t silentAfter(float t60) {
  // An exponential fall is a straight line in dB, so 80 dB takes 4/3 of the T60: 0.3 s gives 0.4
  // s.
  return framesOf(double(t60) * 80.0 / 60.0) + 1;
}

// The six inharmonic partials of the metal, as ratios to the base frequency.
constexpr std::array<float, 6> kMetalRatios = {1.0f, 1.4827f, 1.8003f, 2.5460f, 2.6303f, 3.8967f};

constexpr float kClickT60 = 0.006f;
constexpr float kBurstT60 = 0.02f;
constexpr float kChokeT60 = 0.012f;

}  // namespace

std::string_view drumKindName(DrumKind kind) {
  return kDrumNames[size_t(kind)];
}

std::optional<DrumKind> drumKindFromName(std::string_view name) {
  for (size_t i = 0; i < kDrumNames.size(); ++i) {
    if (kDrumNames[i] == name) return DrumKind(i);
  }
  return std::nullopt;
}

DrumSettings drumDefaults(DrumKind kind) {
  DrumSettings s;
  switch (kind) {
    case DrumKind::Kick:
      s.tune = 48.0f, s.sweep = 170.0f, s.pitchDecay = 0.16f, s.decay = 0.5f;
      s.tone = 1.0f, s.noise = 0.0f, s.click = 0.25f;
      break;
    case DrumKind::Snare:
      s.tune = 190.0f, s.sweep = 260.0f, s.pitchDecay = 0.05f, s.decay = 0.14f;
      s.tone = 0.55f, s.noise = 0.8f, s.noiseDecay = 0.26f, s.cutoff = 3000.0f, s.click = 0.0f;
      break;
    case DrumKind::Clap:
      s.tune = 1150.0f, s.decay = 0.22f, s.tone = 0.12f, s.noise = 1.0f, s.cutoff = 1200.0f;
      s.spread = 0.011f;
      s.click = 0.0f;
      break;
    case DrumKind::ClosedHat:
      s.tune = 205.0f, s.decay = 0.07f, s.tone = 0.6f, s.noise = 0.5f, s.cutoff = 7500.0f;
      s.click = 0.0f;
      break;
    case DrumKind::OpenHat:
      s.tune = 205.0f, s.decay = 0.5f, s.tone = 0.6f, s.noise = 0.5f, s.cutoff = 7000.0f;
      s.click = 0.0f;
      break;
    case DrumKind::Crash:
      s.tune = 310.0f, s.decay = 2.2f, s.tone = 0.45f, s.noise = 0.8f, s.cutoff = 4500.0f;
      s.click = 0.0f;
      break;
  }
  return s;
}

// Replacing the whole voice first clears filter memory, phases and a choke left by an earlier hit,
// so a voice can be reused.
void DrumVoice::start(DrumKind kind, const DrumSettings& s, float velocity, uint32_t seed) {
  *this = DrumVoice{};
  kind_ = kind;
  active_ = true;
  velocity_ = velocity;
  noise_.reseed(seed);
  tune_ = s.tune;
  // Only the distance to the resting pitch decays: the default kick starts 122 Hz above its 48 Hz,
  // and after 0.16 s is 0.122 Hz above it.
  sweepLeft_ = s.sweep - s.tune;
  sweepStep_ = t60Step(s.pitchDecay);
  body_ = 1.0f;
  bodyStep_ = t60Step(s.decay);
  noiseLevel_ = 1.0f;
  noiseStep_ = t60Step(s.noiseDecay);
  click_ = s.click;
  clickStep_ = t60Step(kClickT60);
  toneGain_ = s.tone;
  noiseGain_ = s.noise;
  switch (kind) {
    case DrumKind::Kick:
      length_ = silentAfter(s.decay);
      break;
    case DrumKind::Snare:
      // Tone and noise fade separately, so the longer one sets the end; by default that is the
      // noise, 0.26 s against 0.14 s.
      length_ = silentAfter(std::max(s.decay, s.noiseDecay));
      noiseFilter_ = svfCoefficients(FilterMode::BandPass, s.cutoff, 0.0f);
      break;
    case DrumKind::Clap:
      burstSpacing_ = std::max<int64_t>(1, framesOf(s.spread));
      burstStep_ = t60Step(kBurstT60);
      // The tail begins its decay only at the fourth burst, three spacings in, so its silence is
      // counted from there.
      length_ = 3 * burstSpacing_ + silentAfter(s.decay);
      noiseFilter_ = svfCoefficients(FilterMode::BandPass, s.cutoff, 0.35f);
      break;
    case DrumKind::ClosedHat:
    case DrumKind::OpenHat:
    case DrumKind::Crash:
      length_ = silentAfter(s.decay);
      noiseFilter_ = svfCoefficients(FilterMode::HighPass, s.cutoff, 0.25f);
      for (size_t i = 0; i < kMetalRatios.size(); ++i) {
        // The cap keeps each partial below half the sample rate, and lets nextMetal wrap its phase
        // with a single subtraction.
        metalIncrement_[i] = std::min(0.45f, s.tune * kMetalRatios[i] / kSampleRateF);
        // Start phases come from the noise generator, so reseed has to run before this for a seed
        // to repeat the same hit.
        metalPhase_[i] = noise_.nextUnit();
      }
      break;
  }
}

void DrumVoice::choke() {
  chokeStep_ = t60Step(kChokeT60);
  // Taking the minimum means a choke can't prolong a hit that was about to end anyway.
  length_ = std::min(length_, age_ + silentAfter(kChokeT60));
}

float DrumVoice::nextKick() {
  phase_ += (tune_ + sweepLeft_) * (1.0f / kSampleRateF);
  if (phase_ >= 1.0f) phase_ -= 1.0f;
  sweepLeft_ *= sweepStep_;
  const float v = sineOfTurns(phase_) * body_ * toneGain_ + noise_.next() * click_;
  body_ *= bodyStep_;
  click_ *= clickStep_;
  return v;
}

float DrumVoice::nextSnare() {
  phase_ += (tune_ + sweepLeft_) * (1.0f / kSampleRateF);
  if (phase_ >= 1.0f) phase_ -= 1.0f;
  sweepLeft_ *= sweepStep_;
  const float tone = sineOfTurns(phase_) * body_ * toneGain_;
  const float hiss = noiseState_.process(noiseFilter_, noise_.next()) * noiseLevel_ * noiseGain_;
  body_ *= bodyStep_;
  noiseLevel_ *= noiseStep_;
  return tone + hiss;
}

float DrumVoice::nextClap() {
  // Three short bursts, then the tail from the fourth.
  if (age_ % burstSpacing_ == 0 && age_ <= 3 * burstSpacing_) noiseLevel_ = 1.0f;
  // The fast fall separates the bursts: at 0.011 s spacing and a 0.02 s T60, each drops 33 dB
  // before the next sets the level back to 1.
  const float step = age_ < 3 * burstSpacing_ ? burstStep_ : bodyStep_;
  // The bursts' band of noise, and a faint tone inside it (a hand clap has a pitch).
  phase_ += tune_ * (1.0f / kSampleRateF);
  if (phase_ >= 1.0f) phase_ -= 1.0f;
  const float hiss = noiseState_.process(noiseFilter_, noise_.next()) * noiseGain_;
  const float v = (hiss + sineOfTurns(phase_) * toneGain_) * noiseLevel_;
  noiseLevel_ *= step;
  return 2.0f * v;
}

float DrumVoice::nextMetal() {
  float metal = 0.0f;
  for (size_t i = 0; i < kMetalRatios.size(); ++i) {
    float& phase = metalPhase_[i];
    const float dt = metalIncrement_[i];
    // Plain squares: their folded overtones vanish in the noise-like metal.
    metal += phase < 0.5f ? 1.0f : -1.0f;
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
  }
  // Six squares sum to between -6 and 6, so the division brings them back to one square's range
  // before the tone level applies.
  const float raw = metal * (toneGain_ / 6.0f) + noise_.next() * noiseGain_;
  const float v = noiseState_.process(noiseFilter_, raw) * body_;
  body_ *= bodyStep_;
  return v;
}

// The generator is a template argument, so the choice by kind is made once per block and not for
// each sample.
template <float (DrumVoice::*Next)()>
bool DrumVoice::renderWith(float* out, int n) {
  for (int i = 0; i < n; ++i) {
    // The end is tested before a sample is made, so a hit whose last sample fills the block still
    // returns true and reports its end on the next call.
    if (age_ >= length_) {
      active_ = false;
      return false;
    }
    out[i] += (this->*Next)() * velocity_ * chokeLevel_;
    chokeLevel_ *= chokeStep_;
    ++age_;
  }
  return true;
}

bool DrumVoice::render(float* out, int n) {
  if (!active_) return false;
  switch (kind_) {
    case DrumKind::Kick:
      return renderWith<&DrumVoice::nextKick>(out, n);
    case DrumKind::Snare:
      return renderWith<&DrumVoice::nextSnare>(out, n);
    case DrumKind::Clap:
      return renderWith<&DrumVoice::nextClap>(out, n);
    case DrumKind::ClosedHat:
    case DrumKind::OpenHat:
    case DrumKind::Crash:
      return renderWith<&DrumVoice::nextMetal>(out, n);
  }
  return false;
}

}  // namespace halvik::synth
