// The master bus limiter: a look-ahead peak limiter, stereo linked, that keeps every sample
// at or under its ceiling. The gain for each sample is the smallest gain any sample within
// the look-ahead needs (so it starts to fall before a peak arrives), recovers with the
// release time, and is smoothed by a moving average as long as the look-ahead; the output
// is the input delayed by latency() frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace halvik::synth {

struct LimiterSettings {
  float ceiling = 0.8414f;   // linear peak (-1.5 dBFS)
  float lookahead = 0.003f;  // s
  float release = 0.08f;     // s (time constant)
};

class Limiter {
 public:
  void configure(const LimiterSettings& settings);
  int latency() const { return window_ - 1; }
  // Limits n frames in place (the output lags the input by latency()).
  void process(float* left, float* right, int n);
  // The largest gain reduction so far, in dB (0 or negative).
  float deepestReduction() const;

 private:
  int window_ = 1;
  float ceiling_ = 1.0f, releaseCoefficient_ = 1.0f;
  int64_t position_ = 0;
  // The sliding minimum of the needed gains: (position, gain), increasing gains.
  std::vector<int64_t> minPositions_;
  std::vector<float> minGains_;
  size_t minHead_ = 0, minSize_ = 0;
  float smoothed_ = 1.0f;
  // The moving average of the smoothed gains.
  std::vector<float> averageRing_;
  double averageSum_ = 0.0;
  // The delay line of the signal.
  std::vector<float> delayLeft_, delayRight_;
  size_t ringIndex_ = 0;
  float deepest_ = 1.0f;
};

// Receives the limited song in pieces: frames [first, first + count).
using LimitedBlock =
    std::function<void(size_t first, const float* left, const float* right, size_t count)>;

// Limits a whole song, limit(in * gain), aligned with the input (no delay), handing it to
// output in order. output may write the frames it gets back into in: they have been read.
void limitWhole(const float* inLeft, const float* inRight, size_t frames, float gain,
                const LimiterSettings& settings, const LimitedBlock& output,
                float* deepestReductionDb = nullptr);
// The same into out, which may be in.
void limitWhole(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                size_t frames, float gain, const LimiterSettings& settings,
                float* deepestReductionDb = nullptr);

}  // namespace halvik::synth
