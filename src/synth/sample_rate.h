// The synthesizer's fixed audio format and block size. Everything is rendered at 44.1 kHz
// in 32-bit float, stereo; parameters that move (envelopes driving a filter, automation,
// pitch) are read once per control block of at most kControlBlock frames.
#pragma once

#include <cstdint>

namespace halvik::synth {

constexpr int kSampleRate = 44100;
constexpr float kSampleRateF = 44100.0f;
constexpr int kControlBlock = 32;

// Whole frames of a duration in seconds (rounded to the nearest frame, at least 0).
inline int64_t framesOf(double seconds) {
  return seconds <= 0.0 ? 0 : static_cast<int64_t>(seconds * kSampleRate + 0.5);
}

}  // namespace halvik::synth
