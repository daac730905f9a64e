// Oscillators: sine, band-limited saw and pulse (PolyBLEP), triangle and white noise, each
// with up to kMaxUnison detuned copies spread across the stereo field. Phases are turns in
// [0, 1); a voice sets the frequency once per control block and renders a block at a time.
//
// Noise comes from a small xorshift generator seeded by the caller, so a render is the same
// on every run.
#pragma once

#include <array>
#include <cstdint>

namespace halvik::synth {

enum class Waveform { Sine, Saw, Pulse, Triangle, Noise };

constexpr int kMaxUnison = 8;

// sin(2 pi phase) for a phase in turns, in [0, 1); within 4e-6 of the exact value.
float sineOfTurns(float phase);

// The PolyBLEP correction of a unit step at phase 0 for a phase t in [0, 1) advancing by
// dt per sample: non-zero only within one sample of the step.
inline float polyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// White noise in [-1, 1), deterministic for its seed.
class NoiseSource {
 public:
  explicit NoiseSource(uint32_t seed = 0x9E3779B9u) { reseed(seed); }
  void reseed(uint32_t seed) { state_ = seed != 0 ? seed : 0x9E3779B9u; }
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The top 24 bits as a float in [-1, 1).
    return float(int32_t(state_ >> 8) - (1 << 23)) * (1.0f / float(1 << 23));
  }
  // A value in [0, 1) for phases and other choices.
  float nextUnit() { return 0.5f * (next() + 1.0f); }

 private:
  uint32_t state_;
};

// The shape of one oscillator of a patch.
struct OscillatorShape {
  Waveform wave = Waveform::Saw;
  float width = 0.5f;   // pulse width, 0.05 .. 0.95
  int unison = 1;       // copies, 1 .. kMaxUnison
  float detune = 0.0f;  // cents between the outermost copies
  float spread = 0.0f;  // stereo width of the copies, 0 (centre) .. 1 (hard left and right)
};

// The loops an oscillator renders with: plain C++, vectors of four samples, vectors of
// eight (on processors with AVX2), or the widest the processor has. All give the same
// samples; the tests compare them.
enum class OscillatorLoop { Plain, Four, Eight, Widest };
bool oscillatorLoopAvailable(OscillatorLoop loop);

struct VectorLoops;

// One oscillator of a sounding voice.
class UnisonOscillator {
 public:
  // Starts the copies at pseudo-random phases drawn from seed (a single copy starts at 0, so
  // a plain tone begins at a zero crossing). keepPhases continues the running phases: a
  // voice that moves to a new note without a break does not click.
  void start(const OscillatorShape& shape, uint32_t seed, bool keepPhases = false);
  // Frequency of the centre in Hz; copies are detuned around it. Clamped below Nyquist.
  void setFrequency(float hz);
  // Adds n samples, scaled by level, into left, and into right when stereoOut (a mono
  // oscillator adds the same to both). All waves but noise run several samples at a time
  // on vector instructions; loop picks which (see OscillatorLoop).
  void render(float* left, float* right, int n, float level, bool stereoOut,
              OscillatorLoop loop = OscillatorLoop::Widest);
  // True when every copy sits in the centre: the voice may render one channel only.
  bool mono() const { return mono_; }

 private:
  template <Waveform W>
  void renderWave(float* left, float* right, int n, float level, bool stereoOut,
                  const VectorLoops* loops);

  Waveform wave_ = Waveform::Saw;
  float width_ = 0.5f;
  int count_ = 1;
  bool mono_ = true;
  std::array<float, kMaxUnison> phase_{};
  std::array<float, kMaxUnison> increment_{};
  std::array<float, kMaxUnison> ratio_{};
  std::array<float, kMaxUnison> gainLeft_{};
  std::array<float, kMaxUnison> gainRight_{};
  NoiseSource noise_;
};

}  // namespace halvik::synth
