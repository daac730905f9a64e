// Oscillators (see oscillators.h).
#include "synth/oscillators.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

float sineOfTurns(float phase) {
  // Fold onto a quarter turn around 0, where an odd Taylor polynomial of degree 9 in
  // x = 2 pi y is accurate to 4e-6.
  float y = phase - 0.5f;  // sin(2 pi phase) = -sin(2 pi y)
  if (y > 0.25f) y = 0.5f - y;
  if (y < -0.25f) y = -0.5f - y;
  const float x = 6.28318531f * y;
  const float x2 = x * x;
  const float s =
      x *
      (1.0f + x2 * (-1.0f / 6 + x2 * (1.0f / 120 + x2 * (-1.0f / 5040 + x2 * (1.0f / 362880)))));
  return -s;
}

void UnisonOscillator::start(const OscillatorShape& shape, uint32_t seed, bool keepPhases) {
  wave_ = shape.wave;
  width_ = std::clamp(shape.width, 0.05f, 0.95f);
  count_ = wave_ == Waveform::Noise ? 1 : std::clamp(shape.unison, 1, kMaxUnison);
  noise_.reseed(seed);
  mono_ = count_ == 1 || shape.spread == 0.0f;
  const float norm = 1.0f / std::sqrt(float(count_));
  for (int u = 0; u < count_; ++u) {
    // Position of the copy from -1 (first) to +1 (last).
    const float position = count_ == 1 ? 0.0f : 2.0f * float(u) / float(count_ - 1) - 1.0f;
    ratio_[u] = std::exp2(0.5f * shape.detune * position / 1200.0f);
    const float fresh = count_ == 1 ? 0.0f : noise_.nextUnit();
    if (!keepPhases) phase_[u] = fresh;
    increment_[u] = 0.0f;
    // Constant-power pan, unity in the centre.
    const float angle = (shape.spread * position + 1.0f) * 0.785398163f;
    gainLeft_[u] = norm * (mono_ ? 1.0f : 1.41421356f * std::cos(angle));
    gainRight_[u] = norm * (mono_ ? 1.0f : 1.41421356f * std::sin(angle));
  }
}

void UnisonOscillator::setFrequency(float hz) {
  constexpr float kHighest = 0.45f;  // cycles per sample
  for (int u = 0; u < count_; ++u) {
    increment_[u] = std::clamp(hz * ratio_[u] / kSampleRateF, 0.0f, kHighest);
  }
}

template <Waveform W>
void UnisonOscillator::renderWave(float* left, float* right, int n, float level, bool stereoOut) {
  const float width = width_;
  const float pulseOffset = 2.0f * width - 1.0f;  // the pulse's mean, removed
  for (int u = 0; u < count_; ++u) {
    float phase = phase_[u];
    const float dt = increment_[u];
    const float gl = gainLeft_[u] * level;
    const float gr = gainRight_[u] * level;
    for (int i = 0; i < n; ++i) {
      float v;
      if constexpr (W == Waveform::Sine) {
        v = sineOfTurns(phase);
      } else if constexpr (W == Waveform::Saw) {
        v = 2.0f * phase - 1.0f - polyBlep(phase, dt);
      } else if constexpr (W == Waveform::Pulse) {
        float falling = phase - width;
        if (falling < 0.0f) falling += 1.0f;
        v = (phase < width ? 1.0f : -1.0f) + polyBlep(phase, dt) - polyBlep(falling, dt) -
            pulseOffset;
      } else if constexpr (W == Waveform::Triangle) {
        v = 4.0f * std::fabs(phase - 0.5f) - 1.0f;
      } else {
        v = noise_.next();
      }
      phase += dt;
      if (phase >= 1.0f) phase -= 1.0f;
      left[i] += v * gl;
      if (stereoOut) right[i] += v * gr;
    }
    phase_[u] = phase;
  }
}

void UnisonOscillator::render(float* left, float* right, int n, float level, bool stereoOut) {
  switch (wave_) {
    case Waveform::Sine:
      return renderWave<Waveform::Sine>(left, right, n, level, stereoOut);
    case Waveform::Saw:
      return renderWave<Waveform::Saw>(left, right, n, level, stereoOut);
    case Waveform::Pulse:
      return renderWave<Waveform::Pulse>(left, right, n, level, stereoOut);
    case Waveform::Triangle:
      return renderWave<Waveform::Triangle>(left, right, n, level, stereoOut);
    case Waveform::Noise:
      return renderWave<Waveform::Noise>(left, right, n, level, stereoOut);
  }
}

}  // namespace halvik::synth
