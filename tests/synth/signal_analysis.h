// Measuring rendered audio in tests: the amplitude of one frequency (Goertzel), RMS and
// peak, zero crossings, and the frame where a sound begins.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace halvik::test {

// The amplitude of the component at hz in x (a sine of amplitude a gives about a when the
// window holds whole periods).
inline double toneAmplitude(const float* x, size_t n, double hz, double rate = 44100.0) {
  const double w = 2.0 * M_PI * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = double(x[i]) + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / double(n);
}

inline double rms(const float* x, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
  return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
}

inline float peak(const float* x, size_t n) {
  float p = 0.0f;
  for (size_t i = 0; i < n; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

// Rising zero crossings (from below 0 to 0 or above).
inline int risingCrossings(const float* x, size_t n) {
  int count = 0;
  for (size_t i = 1; i < n; ++i) count += x[i - 1] < 0.0f && x[i] >= 0.0f;
  return count;
}

// The first frame whose magnitude reaches threshold, or n.
inline size_t onset(const float* x, size_t n, float threshold) {
  for (size_t i = 0; i < n; ++i) {
    if (std::fabs(x[i]) >= threshold) return i;
  }
  return n;
}

inline double decibels(double ratio) {
  return 20.0 * std::log10(std::max(ratio, 1e-12));
}

}  // namespace halvik::test
