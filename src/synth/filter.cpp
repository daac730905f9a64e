// The state-variable filter (see filter.h).
#include "synth/filter.h"

#include <algorithm>
#include <cmath>

#include "synth/sample_rate.h"

namespace halvik::synth {

SvfCoefficients svfCoefficients(FilterMode mode, float cutoffHz, float resonance) {
  SvfCoefficients c;
  const float cutoff = std::clamp(cutoffHz, kMinCutoff, kMaxCutoff);
  // The tangent prewarps the cutoff, so the bilinear mapping of the analogue filter puts its
  // corner at this very frequency.
  const float g = std::tan(3.14159265f * cutoff / kSampleRateF);
  // Damping, the inverse of Q: 1.414 at resonance 0 and about 0.042 (Q near 24) at 1. The factor
  // 0.97 keeps it above zero, where the filter would ring forever.
  c.k = 1.41421356f * (1.0f - 0.97f * std::clamp(resonance, 0.0f, 1.0f));
  c.a1 = 1.0f / (1.0f + g * (g + c.k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  // high = x - k v1 - v2, band = v1 (times k for unity peak), low = v2.
  switch (mode) {
    case FilterMode::Off:
      c.direct = 1.0f, c.band = 0.0f, c.low = 0.0f;
      break;
    case FilterMode::LowPass:
      c.direct = 0.0f, c.band = 0.0f, c.low = 1.0f;
      break;
    case FilterMode::HighPass:
      c.direct = 1.0f, c.band = -c.k, c.low = -1.0f;
      break;
    case FilterMode::BandPass:
      c.direct = 0.0f, c.band = c.k, c.low = 0.0f;
      break;
  }
  return c;
}

void OnePole::setLowPass(float cutoffHz) {
  coefficient_ = 1.0f - std::exp(-6.28318531f * cutoffHz / kSampleRateF);
  highPass_ = false;
}

void OnePole::setHighPass(float cutoffHz) {
  // setLowPass clears highPass_, so the flag has to be set after this call.
  setLowPass(cutoffHz);
  highPass_ = true;
}

}  // namespace halvik::synth
