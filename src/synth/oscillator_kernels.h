// The oscillators' vector loops, written once for any vector width: oscillators.cpp
// builds them for four floats (SSE2, every x86-64 processor), oscillators_avx2.cpp for
// eight (AVX2), and the oscillator picks the widest the processor has. Each does exactly
// the arithmetic of the plain loop, sample by sample, so every path gives the same samples.
//
// Everything here has internal linkage on purpose: each file keeps its own copy built for
// its own instruction set, and the linker can never hand the SSE2 caller an AVX2 copy.
#pragma once

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace halvik::synth {

// What a block of one copy of an oscillator needs besides its phase.
struct WaveContext {
  float dt, inverseDt, width, pulseOffset;
};

// The vector loops of a processor: they render a block's whole groups of lanes of one
// copy into left (and right when stereoOut) and return how many samples they rendered.
struct VectorLoops {
  int (*sine)(float, const WaveContext&, float, float, bool, float*, float*, int);
  int (*saw)(float, const WaveContext&, float, float, bool, float*, float*, int);
  int (*pulse)(float, const WaveContext&, float, float, bool, float*, float*, int);
  int (*triangle)(float, const WaveContext&, float, float, bool, float*, float*, int);
};

// The loops of eight samples, or null where the processor (or the build) has no AVX2.
const VectorLoops* avx2OscillatorLoops();

namespace {  // NOLINT(cert-dcl59-cpp): a copy per instruction set, see above

// F is a vector of floats (GCC's vector extension), I the integers of the same lanes.
template <class F, class I>
struct Lanes {
  static constexpr int kCount = int(sizeof(F) / sizeof(float));

  static F all(float x) { return F{} + x; }
  static F select(I mask, F yes, F no) { return mask ? yes : no; }
  static bool any(I mask) {
#if defined(__x86_64__) || defined(__i386__)
    // One instruction where there is one for the width (the file's instruction set).
    if constexpr (sizeof(I) == 16) {
      return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0;
    } else if constexpr (sizeof(I) == 32) {
      return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) != 0;
    }
#endif
    int lanes[kCount];
    std::memcpy(lanes, &mask, sizeof(lanes));
    int found = 0;
    for (int k = 0; k < kCount; ++k) found |= lanes[k];
    return found != 0;
  }
  static F load(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof(F));
    return v;
  }
  static void store(float* p, F v) {
    std::memcpy(p, &v, sizeof(F));
  }
  static F first(float start, float dt) {
    F v;
    for (int k = 0; k < kCount; ++k) v[k] = start + float(k) * dt;
    return v;
  }
  static F indices() {
    F v;
    for (int k = 0; k < kCount; ++k) v[k] = float(k);
    return v;
  }

  // Lanes within one sample of the step at phase 0 (the only ones the PolyBLEP changes).
  static I nearStep(F t, F dt) {
    return (t < dt) | (t > all(1.0f) - dt);
  }

  // The PolyBLEP correction, as blepOf in oscillators.cpp.
  static F blep(F t, F dt, F inverseDt) {
    const F one = all(1.0f);
    const F rising = t * inverseDt;
    const F falling = (t - one) * inverseDt;
    const F after = rising + rising - rising * rising - one;
    const F before = falling * falling + falling + falling + one;
    const F late = select(t > one - dt, before, all(0.0f));
    return select(t < dt, after, late);
  }

  // sineOfTurns on every lane, the same arithmetic.
  static F sine(F phase) {
    F y = phase - all(0.5f);
    y = select(y > all(0.25f), all(0.5f) - y, y);
    y = select(y < all(-0.25f), all(-0.5f) - y, y);
    const F x = all(6.28318531f) * y;
    const F x2 = x * x;
    F s = all(1.0f / 362880);
    s = all(-1.0f / 5040) + x2 * s;
    s = all(1.0f / 120) + x2 * s;
    s = all(-1.0f / 6) + x2 * s;
    s = all(1.0f) + x2 * s;
    return all(0.0f) - x * s;
  }
};

enum class VectorWave { Sine, Saw, Pulse, Triangle };

template <class F, class I, VectorWave W>
int renderLanes(float start, const WaveContext& c, float gl, float gr, bool stereoOut, float* left,
                float* right, int n) {
  using L = Lanes<F, I>;
  constexpr int kLanes = L::kCount;
  const F dt = L::all(c.dt), inverseDt = L::all(c.inverseDt);
  const F one = L::all(1.0f), two = L::all(2.0f);
  const F width = L::all(c.width), offset = L::all(c.pulseOffset);
  const F gainLeft = L::all(gl), gainRight = L::all(gr);
  const F base = L::all(start), step = L::all(float(kLanes));
  F index = L::indices();
  int i = 0;
  for (; i + kLanes <= n; i += kLanes, index = index + step) {
    const F running = base + index * dt;
    const F p = running - __builtin_convertvector(__builtin_convertvector(running, I), F);
    F v;
    if constexpr (W == VectorWave::Sine) {
      v = L::sine(p);
    } else if constexpr (W == VectorWave::Triangle) {
      const F centred = p - L::all(0.5f);
      v = L::all(4.0f) * L::select(centred < L::all(0.0f), -centred, centred) - one;
    } else if constexpr (W == VectorWave::Saw) {
      // Away from the step the correction is 0, and x - 0 is x: the same samples.
      v = two * p - one;
      if (L::any(L::nearStep(p, dt))) v = v - L::blep(p, dt, inverseDt);
    } else {
      const F shifted = p - width;
      const F falling = L::select(shifted < L::all(0.0f), shifted + one, shifted);
      const F square = L::select(p < width, one, L::all(-1.0f));
      if (L::any(L::nearStep(p, dt) | L::nearStep(falling, dt))) {
        v = square + L::blep(p, dt, inverseDt) - L::blep(falling, dt, inverseDt) - offset;
      } else {
        v = square - offset;
      }
    }
    L::store(left + i, L::load(left + i) + v * gainLeft);
    if (stereoOut) L::store(right + i, L::load(right + i) + v * gainRight);
  }
  return i;
}

template <class F, class I>
constexpr VectorLoops vectorLoops() {
  return {renderLanes<F, I, VectorWave::Sine>, renderLanes<F, I, VectorWave::Saw>,
          renderLanes<F, I, VectorWave::Pulse>, renderLanes<F, I, VectorWave::Triangle>};
}

}  // namespace

}  // namespace halvik::synth
