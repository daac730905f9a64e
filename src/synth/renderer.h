// The renderer: plays a score into a stereo float buffer of the song's exact length. Every
// instrument feeds the dry bus and the two send effects; the master bus brings the sum to
// the score's loudness and limits it under its ceiling, so no sample clips.
//
// The instruments render on several threads, a stretch of the song at a time, each into a
// bus of its own; the buses are then summed in the score's instrument order, exactly as one
// thread adds them, so the samples do not depend on the number of threads. The send effects
// and the master bus's meter run beside the instruments. No sample depends on a clock (a
// clock only orders the threads' work): one score always gives the same samples.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "synth/score.h"

namespace halvik::synth {

// Names the samples this renderer makes of a score: raised by every change that alters
// them, so renderings kept by content (a project's music in the cache) are made again.
constexpr int kRenderVersion = 1;

struct RenderOptions {
  // Only these instruments sound (all when empty); ducking still follows every hit.
  std::vector<std::string> solo;
  // The master bus's gain in dB instead of the score's (a solo at the full mix's level).
  std::optional<float> masterGainDb;
  // Called now and then with the part done, 0 .. 1.
  std::function<void(double)> progress;
  // Threads that render instruments, the calling one included; 0: one per CPU this process
  // may run on (core/worker_count.h).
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

// An allocator whose elements start uninitialised: a song's buffers are written in full
// by the renderer, and clearing tens of megabytes first would be work done twice.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U, class... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
      ::new (static_cast<void*>(place)) U;
    } else {
      ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
  }
};

// One channel of a song.
using SongSamples = std::vector<float, UninitializedAllocator<float>>;

struct Rendering {
  SongSamples left, right;
  RenderReport report;
};

Rendering renderScore(const Score& score, const RenderOptions& options = {});

}  // namespace halvik::synth
