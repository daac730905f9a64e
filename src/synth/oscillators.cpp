// Oscillators (see oscillators.h).
#include "synth/oscillators.h"

#include <algorithm>
#include <cmath>

#include "synth/oscillator_kernels.h"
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

namespace {

// ---- One sample ----

// The PolyBLEP correction written as a choice between its two halves, the same arithmetic
// as the vector loops (oscillator_kernels.h), so all give the same samples.
inline float blepOf(float t, float dt, float inverseDt) {
  const float rising = t * inverseDt;
  const float falling = (t - 1.0f) * inverseDt;
  const float after = rising + rising - rising * rising - 1.0f;
  const float before = falling * falling + falling + falling + 1.0f;
  return t < dt ? after : (t > 1.0f - dt ? before : 0.0f);
}

// The phase of sample i of a block: from the block's start, not summed sample by sample,
// so samples do not depend on each other and run several at a time on vectors.
inline float phaseAt(float start, float dt, int i) {
  const float running = start + float(i) * dt;
  return running - float(int(running));
}

template <Waveform W>
inline float waveAt(float p, const WaveContext& c, NoiseSource& noise) {
  if constexpr (W == Waveform::Sine) {
    return sineOfTurns(p);
  } else if constexpr (W == Waveform::Saw) {
    return 2.0f * p - 1.0f - blepOf(p, c.dt, c.inverseDt);
  } else if constexpr (W == Waveform::Pulse) {
    const float shifted = p - c.width;
    const float falling = shifted < 0.0f ? shifted + 1.0f : shifted;
    return (p < c.width ? 1.0f : -1.0f) + blepOf(p, c.dt, c.inverseDt) -
           blepOf(falling, c.dt, c.inverseDt) - c.pulseOffset;
  } else if constexpr (W == Waveform::Triangle) {
    return 4.0f * std::fabs(p - 0.5f) - 1.0f;
  } else {
    return noise.next();
  }
}

// ---- Vectors of samples ----

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));
constexpr VectorLoops kFourLanes = vectorLoops<Float4, Int4>();

const VectorLoops* loopsOf(OscillatorLoop loop) {
  static const VectorLoops* const eight = avx2OscillatorLoops();
  switch (loop) {
    case OscillatorLoop::Plain:
      return nullptr;
    case OscillatorLoop::Four:
      return &kFourLanes;
    case OscillatorLoop::Eight:
      return eight;
    case OscillatorLoop::Widest:
      return eight != nullptr ? eight : &kFourLanes;
  }
  return nullptr;
}

}  // namespace

bool oscillatorLoopAvailable(OscillatorLoop loop) {
  return loop == OscillatorLoop::Plain || loopsOf(loop) != nullptr;
}

template <Waveform W>
void UnisonOscillator::renderWave(float* left, float* right, int n, float level, bool stereoOut,
                                  const VectorLoops* loops) {
  WaveContext c{0.0f, 0.0f, width_, 2.0f * width_ - 1.0f};  // the pulse's mean is removed
  for (int u = 0; u < count_; ++u) {
    const float start = phase_[u];
    c.dt = increment_[u];
    c.inverseDt = c.dt > 0.0f ? 1.0f / c.dt : 0.0f;
    const float gl = gainLeft_[u] * level;
    const float gr = gainRight_[u] * level;
    int i = 0;
    if constexpr (W != Waveform::Noise) {
      if (loops != nullptr) {
        const auto vectorLoop = W == Waveform::Sine    ? loops->sine
                                : W == Waveform::Saw   ? loops->saw
                                : W == Waveform::Pulse ? loops->pulse
                                                       : loops->triangle;
        i = vectorLoop(start, c, gl, gr, stereoOut, left, right, n);
      }
    }
    for (; i < n; ++i) {
      const float v = waveAt<W>(phaseAt(start, c.dt, i), c, noise_);
      left[i] += v * gl;
      if (stereoOut) right[i] += v * gr;
    }
    phase_[u] = phaseAt(start, c.dt, n);
  }
}

void UnisonOscillator::render(float* left, float* right, int n, float level, bool stereoOut,
                              OscillatorLoop loop) {
  const VectorLoops* vectors = loopsOf(loop);
  switch (wave_) {
    case Waveform::Sine:
      return renderWave<Waveform::Sine>(left, right, n, level, stereoOut, vectors);
    case Waveform::Saw:
      return renderWave<Waveform::Saw>(left, right, n, level, stereoOut, vectors);
    case Waveform::Pulse:
      return renderWave<Waveform::Pulse>(left, right, n, level, stereoOut, vectors);
    case Waveform::Triangle:
      return renderWave<Waveform::Triangle>(left, right, n, level, stereoOut, vectors);
    case Waveform::Noise:
      return renderWave<Waveform::Noise>(left, right, n, level, stereoOut, vectors);
  }
}

}  // namespace halvik::synth
