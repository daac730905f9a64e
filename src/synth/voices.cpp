// Synth and drum voices (see voices.h).
#include "synth/voices.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

namespace {

// ln(1000): a sweep of T60-style decay falls to 1/1000 in its time.
constexpr float kLn1000 = 6.90775528f;
// ln(100): a glide reaches 99% of its way in its time.
constexpr float kLn100 = 4.60517019f;

// Pitch 69 is 440 Hz and 12 steps double it, so 81 gives 880 Hz. Fractions are fine, which glide,
// sweep and vibrato rely on.
float hertzOfPitch(float pitch) {
  return 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
}

}  // namespace

// This is also false when the filter is off, so both start methods test the mode again before they
// set ownFilter_.
bool filterIsShared(const Instrument& patch) {
  const FilterPatch& f = patch.filter;
  return f.mode != FilterMode::Off && f.envelope == 0.0f && f.keyTrack == 0.0f &&
         patch.lfo.cutoff == 0.0f && patch.drive == 0.0f;
}

// ---- Synth voice ----

void SynthVoice::start(const Instrument& patch, int key, float velocity, int64_t gate,
                       uint32_t seed, float glideFrom) {
  // A voice taken over while it still sounds keeps its phases, filter and envelope levels.
  const bool continuing = active_;
  active_ = true;
  key_ = key;
  velocity_ = velocity;
  // A negative count means released, so a negative gate is raised to 0. Such a note is released at
  // the start of its first block.
  gateLeft_ = std::max<int64_t>(0, gate);
  // Oscillators beyond the array's four are ignored.
  oscillatorCount_ = int(std::min<size_t>(patch.oscillators.size(), oscillators_.size()));
  stereo_ = false;
  for (int i = 0; i < oscillatorCount_; ++i) {
    const OscillatorPatch& o = patch.oscillators[size_t(i)];
    // Each oscillator gets a different seed, so that they don't all start from the same one.
    oscillators_[size_t(i)].start(o.shape, seed + 7919u * uint32_t(i + 1), continuing);
    oscillatorLevels_[size_t(i)] = o.level;
    // Everything is summed in semitones: octave -1, 7 semitones and 10 cents make -4.9.
    oscillatorOffsets_[size_t(i)] = 12.0f * float(o.octave) + o.semitones + o.cents / 100.0f;
    stereo_ = stereo_ || !oscillators_[size_t(i)].mono();
  }
  noise_.reseed(seed ^ 0x5bd1e995u);
  if (!continuing) {
    filterLeft_.reset();
    filterRight_.reset();
  }
  amp_.configure(patch.amp);
  amp_.noteOn();
  filterEnvelope_.configure(patch.filter.shape);
  filterEnvelope_.noteOn();
  drive_ = Drive::of(patch.drive);
  ownFilter_ = patch.filter.mode != FilterMode::Off && !filterIsShared(patch);
  const bool glides = patch.glide > 0.0f && glideFrom >= 0.0f;
  pitch_ = glides ? glideFrom : float(key);
  // The gap to the key shrinks by exp(-glideStep_) per frame, which leaves 1/100 of it after
  // patch.glide seconds. Zero turns the glide off in updateControl.
  glideStep_ = glides ? kLn100 / (patch.glide * kSampleRateF) : 0.0f;
  sweep_ = patch.pitchSweep.amount;
  // The floor of 0.001 keeps a decay of zero from dividing by zero.
  sweepStep_ = -kLn1000 / (std::max(patch.pitchSweep.decay, 0.001f) * kSampleRateF);
  lfoPhase_ = 0.0f;
  // With a delay, the LFO's depth rises evenly from 0 to 1 over that time; without one it is full
  // at once.
  lfoFade_ = patch.lfo.delay > 0.0f ? 0.0f : 1.0f;
  lfoFadeStep_ = patch.lfo.delay > 0.0f ? 1.0f / (patch.lfo.delay * kSampleRateF) : 0.0f;
}

void SynthVoice::release() {
  // Guards against a second release, so the envelopes get one noteOff per note even when a choke
  // follows the gate's end.
  if (gateLeft_ >= 0) {
    amp_.noteOff();
    filterEnvelope_.noteOff();
  }
  gateLeft_ = -1;
}

// Runs once per block, before any sound is made, and its frequencies and filter hold for the whole
// block. The glide moves before it is used, but the sweep and LFO after, so a note's first block
// has the full sweep.
void SynthVoice::updateControl(const Instrument& patch, const VoiceControl& control, int n) {
  if (glideStep_ > 0.0f) {
    // Exponential steps multiply, so two blocks of 32 frames bring the pitch as far as one of 64.
    pitch_ += (float(key_) - pitch_) * (1.0f - std::exp(-glideStep_ * float(n)));
  }
  const float lfo = sineOfTurns(lfoPhase_) * lfoFade_;
  const float pitch =
      pitch_ + sweep_ + control.transpose + patch.transpose + patch.lfo.pitch / 100.0f * lfo;
  for (int i = 0; i < oscillatorCount_; ++i) {
    oscillators_[size_t(i)].setFrequency(hertzOfPitch(pitch + oscillatorOffsets_[size_t(i)]));
  }
  const FilterPatch& f = patch.filter;
  if (ownFilter_) {
    // The sum is in octaves of cutoff. With keyTrack at 1, a pitch of 72 is one octave above 60
    // and doubles the cutoff.
    const float octaves = f.envelope * filterEnvelope_.level() + patch.lfo.cutoff * lfo +
                          f.keyTrack * (pitch - 60.0f) / 12.0f;
    filter_ = svfCoefficients(f.mode, control.cutoff * std::exp2(octaves), control.resonance);
  }
  // Move the slow parts on by the block.
  if (sweep_ != 0.0f) sweep_ *= std::exp(sweepStep_ * float(n));
  lfoPhase_ += patch.lfo.rate * float(n) / kSampleRateF;
  // Keeps only the fraction of a turn, so the phase doesn't grow and lose precision in long notes.
  lfoPhase_ -= std::floor(lfoPhase_);
  lfoFade_ = std::min(1.0f, lfoFade_ + lfoFadeStep_ * float(n));
}

bool SynthVoice::render(const Instrument& patch, const VoiceControl& control, float* left,
                        float* right, int n) {
  if (!active_) return false;
  updateControl(patch, control, n);
  // The buffers hold kControlBlock frames, so n must not be larger. They start at zero because the
  // noise is added to them.
  float l[kControlBlock] = {}, r[kControlBlock] = {};
  for (int i = 0; i < oscillatorCount_; ++i) {
    oscillators_[size_t(i)].render(l, r, n, oscillatorLevels_[size_t(i)], stereo_);
  }
  if (patch.noise > 0.0f) {
    for (int i = 0; i < n; ++i) {
      const float v = noise_.next() * patch.noise;
      l[i] += v;
      r[i] += v;
    }
  }
  // The amplitude envelope; a note's gate may end within the block. It comes before the
  // filter, so a filter that every voice would share can as well run once on their sum.
  float amp[kControlBlock];
  // With 10 frames left in a block of 64, 10 are rendered held and 54 after the release. A gate of
  // exactly n takes the other branch, reaches 0 and is released at the start of the next block.
  if (gateLeft_ >= 0 && gateLeft_ < n) {
    const int open = int(gateLeft_);
    amp_.render(amp, open);
    release();
    amp_.render(amp + open, n - open);
  } else {
    amp_.render(amp, n);
    // Only a positive count runs down, so the -1 of a released note stays as it is.
    if (gateLeft_ > 0) gateLeft_ -= n;
  }
  const float velocity = velocity_;
  for (int i = 0; i < n; ++i) {
    const float a = amp[i] * velocity;
    l[i] *= a;
    r[i] *= a;
  }
  if (ownFilter_) {
    if (stereo_) {
      SvfState::processPair(filter_, filterLeft_, filterRight_, l, r, n);
    } else {
      filterLeft_.process(filter_, l, n);
    }
  }
  // A mono voice filters only l, so l must feed both sides.
  const float* rightSource = stereo_ ? r : l;
  if (drive_.on) {
    for (int i = 0; i < n; ++i) {
      left[i] += drive_.apply(l[i]);
      right[i] += drive_.apply(rightSource[i]);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      left[i] += l[i];
      right[i] += rightSource[i];
    }
  }
  // Moved on last, because updateControl reads the level that holds at the block's start.
  filterEnvelope_.advance(n);
  // The block in which the envelope goes idle has already been added when false is returned.
  if (amp_.idle()) active_ = false;
  return active_;
}

// ---- Drum voice ----

void DrumHitVoice::start(const Instrument& patch, float velocity, uint32_t seed) {
  // patch.drum is dereferenced unchecked, so the caller must pass an instrument that has one.
  hit_.start(*patch.drum, patch.drumSettings, velocity, seed);
  filter_.reset();
  drive_ = Drive::of(patch.drive);
  ownFilter_ = patch.filter.mode != FilterMode::Off && !filterIsShared(patch);
}

bool DrumHitVoice::render(const Instrument& patch, const VoiceControl& control, float* out, int n) {
  if (!hit_.active()) return false;
  float m[kControlBlock] = {};
  // The result is kept for the end, so a hit's last block is still filtered and mixed.
  const bool alive = hit_.render(m, n);
  if (ownFilter_) {
    filter_.process(svfCoefficients(patch.filter.mode, control.cutoff, control.resonance), m, n);
  }
  for (int i = 0; i < n; ++i) out[i] += drive_.on ? drive_.apply(m[i]) : m[i];
  return alive;
}

}  // namespace halvik::synth
