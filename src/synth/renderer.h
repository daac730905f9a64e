// The renderer: plays a score into a stereo float buffer of the song's exact length. Every
// instrument feeds the dry bus and the two send effects; the master bus brings the sum to
// the score's loudness and limits it under its ceiling, so no sample clips.
//
// The instruments render on several threads, a stretch of the song at a time, each into a
// bus of its own; the buses are then summed in the score's instrument order, exactly as one
// thread adds them, so the samples do not depend on the number of threads. Nothing reads a
// clock: one score always gives the same samples.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "synth/score.h"

namespace halvik::synth {

struct RenderOptions {
  // Only these instruments sound (all when empty); ducking still follows every hit.
  std::vector<std::string> solo;
  // The master bus's gain in dB instead of the score's (a solo at the full mix's level).
  std::optional<float> masterGainDb;
  // Called now and then with the part done, 0 .. 1.
  std::function<void(double)> progress;
  // Threads that render instruments, the calling one included; 0: one per core.
  int threads = 0;
};

struct InstrumentReport {
  std::string name;
  int notes = 0;
  float peakDb = -200.0f;  // dBFS before the master bus
  float rmsDb = -200.0f;   // while it sounds (over the blocks in which a voice sounded)
  float share = 0.0f;      // of the song's length it sounds
};

struct SectionReport {
  std::string name;
  int bar = 1;
  double loudness = -200.0;      // integrated, LUFS
  double maxShortTerm = -200.0;  // LUFS
};

struct RenderReport {
  double loudness = -200.0;         // integrated LUFS of the output
  float peakDb = -200.0f;           // sample peak of the output, dBFS
  int64_t clippedSamples = 0;       // output samples at or beyond full scale
  float masterGainDb = 0.0f;        // the gain the master bus applied before the limiter
  float limiterReductionDb = 0.0f;  // the deepest gain reduction of the limiter
  std::vector<InstrumentReport> instruments;
  std::vector<SectionReport> sections;
};

struct Rendering {
  std::vector<float> left, right;
  RenderReport report;
};

Rendering renderScore(const Score& score, const RenderOptions& options = {});

}  // namespace halvik::synth
