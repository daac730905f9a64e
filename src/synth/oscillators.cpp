// Oscillators (see oscillators.h).
#include "synth/oscillators.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// as the vector version below, so both give the same samples.
inline float blepOf(float t, float dt, float inverseDt) {
  const float rising = t * inverseDt;
  const float falling = (t - 1.0f) * inverseDt;
  const float after = rising + rising - rising * rising - 1.0f;
  const float before = falling * falling + falling + falling + 1.0f;
  return t < dt ? after : (t > 1.0f - dt ? before : 0.0f);
}

// The phase of sample i of a block: from the block's start, not summed sample by sample,
// so samples do not depend on each other and four at a time run on vectors.
inline float phaseAt(float start, float dt, int i) {
  const float running = start + float(i) * dt;
  return running - float(int(running));
}

struct WaveContext {
  float dt, inverseDt, width, pulseOffset;
};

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

// ---- Four samples at a time (saw and pulse, the waves of most voices) ----

#if defined(__SSE2__)
inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128 blepOf(__m128 t, __m128 dt, __m128 inverseDt) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 rising = _mm_mul_ps(t, inverseDt);
  const __m128 falling = _mm_mul_ps(_mm_sub_ps(t, one), inverseDt);
  const __m128 after =
      _mm_sub_ps(_mm_sub_ps(_mm_add_ps(rising, rising), _mm_mul_ps(rising, rising)), one);
  const __m128 before =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(falling, falling), falling), falling), one);
  const __m128 late = select(_mm_cmpgt_ps(t, _mm_sub_ps(one, dt)), before, _mm_setzero_ps());
  return select(_mm_cmplt_ps(t, dt), after, late);
}

// sineOfTurns on four phases, the same arithmetic.
inline __m128 sineOfTurns(__m128 phase) {
  const __m128 quarter = _mm_set1_ps(0.25f), half = _mm_set1_ps(0.5f);
  __m128 y = _mm_sub_ps(phase, half);
  y = select(_mm_cmpgt_ps(y, quarter), _mm_sub_ps(half, y), y);
  y = select(_mm_cmplt_ps(y, _mm_set1_ps(-0.25f)), _mm_sub_ps(_mm_set1_ps(-0.5f), y), y);
  const __m128 x = _mm_mul_ps(_mm_set1_ps(6.28318531f), y);
  const __m128 x2 = _mm_mul_ps(x, x);
  __m128 s = _mm_set1_ps(1.0f / 362880);
  s = _mm_add_ps(_mm_set1_ps(-1.0f / 5040), _mm_mul_ps(x2, s));
  s = _mm_add_ps(_mm_set1_ps(1.0f / 120), _mm_mul_ps(x2, s));
  s = _mm_add_ps(_mm_set1_ps(-1.0f / 6), _mm_mul_ps(x2, s));
  s = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x2, s));
  return _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(x, s));
}

// Renders the whole groups of four samples; returns how many samples it rendered.
template <Waveform W>
int renderFour(float start, const WaveContext& c, float gl, float gr, bool stereoOut, float* left,
               float* right, int n) {
  const __m128 dt = _mm_set1_ps(c.dt), inverseDt = _mm_set1_ps(c.inverseDt);
  const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
  const __m128 width = _mm_set1_ps(c.width), offset = _mm_set1_ps(c.pulseOffset);
  const __m128 gainLeft = _mm_set1_ps(gl), gainRight = _mm_set1_ps(gr);
  const __m128 base = _mm_set1_ps(start), four = _mm_set1_ps(4.0f);
  __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4, index = _mm_add_ps(index, four)) {
    const __m128 running = _mm_add_ps(base, _mm_mul_ps(index, dt));
    const __m128 p = _mm_sub_ps(running, _mm_cvtepi32_ps(_mm_cvttps_epi32(running)));
    __m128 v;
    if constexpr (W == Waveform::Sine) {
      v = sineOfTurns(p);
    } else if constexpr (W == Waveform::Triangle) {
      const __m128 centred = _mm_sub_ps(p, _mm_set1_ps(0.5f));
      const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), centred);
      v = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), magnitude), one);
    } else if constexpr (W == Waveform::Saw) {
      v = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, p), one), blepOf(p, dt, inverseDt));
    } else {
      const __m128 shifted = _mm_sub_ps(p, width);
      const __m128 falling =
          select(_mm_cmplt_ps(shifted, _mm_setzero_ps()), _mm_add_ps(shifted, one), shifted);
      const __m128 square = select(_mm_cmplt_ps(p, width), one, _mm_set1_ps(-1.0f));
      v = _mm_sub_ps(
          _mm_sub_ps(_mm_add_ps(square, blepOf(p, dt, inverseDt)), blepOf(falling, dt, inverseDt)),
          offset);
    }
    _mm_storeu_ps(left + i, _mm_add_ps(_mm_loadu_ps(left + i), _mm_mul_ps(v, gainLeft)));
    if (stereoOut) {
      _mm_storeu_ps(right + i, _mm_add_ps(_mm_loadu_ps(right + i), _mm_mul_ps(v, gainRight)));
    }
  }
  return i;
}
#endif

}  // namespace

template <Waveform W>
void UnisonOscillator::renderWave(float* left, float* right, int n, float level, bool stereoOut,
                                  bool vectors) {
  WaveContext c{0.0f, 0.0f, width_, 2.0f * width_ - 1.0f};  // the pulse's mean is removed
  for (int u = 0; u < count_; ++u) {
    const float start = phase_[u];
    c.dt = increment_[u];
    c.inverseDt = c.dt > 0.0f ? 1.0f / c.dt : 0.0f;
    const float gl = gainLeft_[u] * level;
    const float gr = gainRight_[u] * level;
    int i = 0;
#if defined(__SSE2__)
    if constexpr (W != Waveform::Noise) {
      if (vectors) i = renderFour<W>(start, c, gl, gr, stereoOut, left, right, n);
    }
#endif
    for (; i < n; ++i) {
      const float v = waveAt<W>(phaseAt(start, c.dt, i), c, noise_);
      left[i] += v * gl;
      if (stereoOut) right[i] += v * gr;
    }
    phase_[u] = phaseAt(start, c.dt, n);
  }
}

void UnisonOscillator::render(float* left, float* right, int n, float level, bool stereoOut,
                              bool vectors) {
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
