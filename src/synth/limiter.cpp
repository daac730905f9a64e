// The look-ahead limiter (see limiter.h).
#include "synth/limiter.h"

#include <algorithm>
#include <cmath>

#include "synth/mixer.h"
#include "synth/sample_rate.h"

namespace halvik::synth {

void Limiter::configure(const LimiterSettings& s) {
  window_ = int(std::max<int64_t>(1, framesOf(s.lookahead)));
  // The moving average divides by the window, and float rounding may land a hair above the
  // needed gain: aim a little under the ceiling.
  ceiling_ = s.ceiling * 0.9999f;
  releaseCoefficient_ = 1.0f - std::exp(-1.0f / (std::max(s.release, 0.001f) * kSampleRateF));
  position_ = 0;
  minPositions_.assign(size_t(window_), 0);
  minGains_.assign(size_t(window_), 1.0f);
  minHead_ = minSize_ = 0;
  smoothed_ = 1.0f;
  averageRing_.assign(size_t(window_), 1.0f);
  averageSum_ = double(window_);
  delayLeft_.assign(size_t(window_), 0.0f);
  delayRight_.assign(size_t(window_), 0.0f);
  ringIndex_ = 0;
  deepest_ = 1.0f;
}

void Limiter::process(float* left, float* right, int n) {
  // The loop runs on locals: stores through left and right could otherwise alias the
  // members and make every sample reload them.
  const size_t window = size_t(window_);
  const float ceiling = ceiling_, releaseCoefficient = releaseCoefficient_;
  int64_t* minPositions = minPositions_.data();
  float* minGains = minGains_.data();
  float* averageRing = averageRing_.data();
  float* delayLeft = delayLeft_.data();
  float* delayRight = delayRight_.data();
  int64_t position = position_;
  size_t minHead = minHead_, minSize = minSize_, ringIndex = ringIndex_;
  float smoothed = smoothed_, deepest = deepest_;
  double averageSum = averageSum_;
  auto slot = [&](size_t k) { return k >= window ? k - window : k; };
  for (int i = 0; i < n; ++i) {
    const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
    const float needed = peak > ceiling ? ceiling / peak : 1.0f;
    // Sliding minimum over the last window samples (a monotonic queue in a ring).
    // Drop the entry that leaves the window before pushing: with steadily rising gains
    // (a falling peak) nothing is popped from the back, and the ring holds exactly window
    // entries only once the oldest one is gone.
    if (minSize > 0 && minPositions[minHead] <= position - int64_t(window)) {
      minHead = slot(minHead + 1);
      --minSize;
    }
    while (minSize > 0 && minGains[slot(minHead + minSize - 1)] >= needed) --minSize;
    const size_t tail = slot(minHead + minSize);
    minPositions[tail] = position;
    minGains[tail] = needed;
    ++minSize;
    const float held = minGains[minHead];
    // Falls at once, recovers with the release.
    smoothed = held < smoothed ? held : smoothed + (held - smoothed) * releaseCoefficient;
    averageSum += double(smoothed) - double(averageRing[ringIndex]);
    averageRing[ringIndex] = smoothed;
    const float gain = std::min(1.0f, float(averageSum / double(window)));
    deepest = std::min(deepest, gain);
    // The sample of window - 1 frames ago meets the gain whose every averaged value has
    // seen it in its look-ahead.
    delayLeft[ringIndex] = left[i];
    delayRight[ringIndex] = right[i];
    ringIndex = ringIndex + 1 == window ? 0 : ringIndex + 1;
    const float outLeft = delayLeft[ringIndex];
    const float outRight = delayRight[ringIndex];
    left[i] = outLeft * gain;
    right[i] = outRight * gain;
    ++position;
  }
  position_ = position;
  minHead_ = minHead;
  minSize_ = minSize;
  ringIndex_ = ringIndex;
  smoothed_ = smoothed;
  deepest_ = deepest;
  averageSum_ = averageSum;
}

float Limiter::deepestReduction() const {
  return decibelsOfGain(deepest_);
}

void limitWhole(const float* inLeft, const float* inRight, size_t frames, float gain,
                const LimiterSettings& settings, const LimitedBlock& output,
                float* deepestReductionDb) {
  Limiter limiter;
  limiter.configure(settings);
  const size_t latency = size_t(limiter.latency());
  constexpr size_t kBlock = 1024;
  float blockLeft[kBlock], blockRight[kBlock];
  // Input frame k comes out at k + latency: run latency frames of silence past the end and
  // hand each output frame on as its input's.
  const size_t total = frames + latency;
  for (size_t start = 0; start < total; start += kBlock) {
    const size_t m = std::min(kBlock, total - start);
    for (size_t i = 0; i < m; ++i) {
      const size_t k = start + i;
      blockLeft[i] = k < frames ? inLeft[k] * gain : 0.0f;
      blockRight[i] = k < frames ? inRight[k] * gain : 0.0f;
    }
    limiter.process(blockLeft, blockRight, int(m));
    const size_t skip = start < latency ? std::min(m, latency - start) : 0;
    if (skip < m) {
      output(start + skip - latency, blockLeft + skip, blockRight + skip, m - skip);
    }
  }
  if (deepestReductionDb != nullptr) *deepestReductionDb = limiter.deepestReduction();
}

void limitWhole(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                size_t frames, float gain, const LimiterSettings& settings,
                float* deepestReductionDb) {
  limitWhole(
      inLeft, inRight, frames, gain, settings,
      [&](size_t first, const float* left, const float* right, size_t count) {
        std::copy(left, left + count, outLeft + first);
        std::copy(right, right + count, outRight + first);
      },
      deepestReductionDb);
}

}  // namespace halvik::synth
