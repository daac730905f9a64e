// The resonant state-variable filter of voices and effects: a trapezoidal (zero-delay
// feedback) design, stable for any cutoff and resonance and exact in the frequency of its
// cutoff (the -3 dB point of the low and high pass with no resonance). The band pass is
// scaled to unity gain at its centre.
//
// Coefficients are computed once per control block; one state per channel runs on them.
#pragma once

namespace halvik::synth {

enum class FilterMode { Off, LowPass, HighPass, BandPass };

struct SvfCoefficients {
  float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.41421356f;
  // out = direct * x + band * v1 + low * v2 (the three responses mixed for the mode).
  float direct = 1.0f, band = 0.0f, low = 0.0f;
};

// Lowest and highest cutoff in Hz.
constexpr float kMinCutoff = 20.0f;
constexpr float kMaxCutoff = 20000.0f;

// resonance: 0 is flat (Butterworth, Q 0.707), 1 almost self-oscillating (Q about 24).
// The cutoff is clamped to kMinCutoff .. kMaxCutoff.
SvfCoefficients svfCoefficients(FilterMode mode, float cutoffHz, float resonance);

class SvfState {
 public:
  void reset() { ic1_ = ic2_ = 0.0f; }
  float process(const SvfCoefficients& c, float x) {
    const float v3 = x - ic2_;
    const float v1 = c.a1 * ic1_ + c.a2 * v3;
    const float v2 = ic2_ + c.a2 * ic1_ + c.a3 * v3;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    return c.direct * x + c.band * v1 + c.low * v2;
  }
  // Filters n samples in place. The state and coefficients are copied into locals for the
  // loop: stores through x could otherwise alias them and make every sample reload them.
  void process(const SvfCoefficients& c, float* x, int n) {
    const SvfCoefficients k = c;
    SvfState s = *this;
    for (int i = 0; i < n; ++i) x[i] = s.process(k, x[i]);
    *this = s;
  }
  // Filters two channels in one pass: their feedback chains are independent, so the
  // processor overlaps them (one channel at a time waits on its own feedback).
  static void processPair(const SvfCoefficients& c, SvfState& a, SvfState& b, float* x, float* y,
                          int n) {
    const SvfCoefficients k = c;
    SvfState sa = a, sb = b;
    for (int i = 0; i < n; ++i) {
      x[i] = sa.process(k, x[i]);
      y[i] = sb.process(k, y[i]);
    }
    a = sa;
    b = sb;
  }

 private:
  float ic1_ = 0.0f, ic2_ = 0.0f;
};

// A one-pole low or high pass (6 dB per octave) for tone shaping in effects.
class OnePole {
 public:
  void setLowPass(float cutoffHz);
  void setHighPass(float cutoffHz);
  float process(float x) {
    state_ += coefficient_ * (x - state_);
    return highPass_ ? x - state_ : state_;
  }

 private:
  float coefficient_ = 1.0f;
  float state_ = 0.0f;
  bool highPass_ = false;
};

}  // namespace halvik::synth
