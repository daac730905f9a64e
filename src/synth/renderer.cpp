// The renderer (see renderer.h).
#include "synth/renderer.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "synth/effects.h"
#include "synth/instrument_player.h"
#include "synth/limiter.h"
#include "synth/loudness.h"
#include "synth/sample_rate.h"
#include "synth/sequencer.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace halvik::synth {

namespace {

// Decaying feedback paths (reverb, delay, filters) would otherwise spend most of their
// time in denormal numbers; flushing them to zero changes nothing audible.
class FlushDenormals {
 public:
#if defined(__SSE__)
  FlushDenormals() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | 0x8040);
  }
  ~FlushDenormals() {
    _mm_setcsr(saved_);
  }

 private:
  unsigned saved_;
#endif
};

constexpr double kRenderShare = 0.85;  // of the progress; the master bus takes the rest
constexpr int kMaxLoudnessPasses = 1;
constexpr double kLoudnessTolerance = 0.1;  // LU

// The instruments' events: their notes, and the chokes their groups send them.
std::vector<std::vector<InstrumentEvent>> instrumentEvents(const Score& score,
                                                           const std::vector<NoteEvent>& notes) {
  std::vector<std::vector<InstrumentEvent>> events(score.instruments.size());
  for (const NoteEvent& note : notes) {
    events[size_t(note.instrument)].push_back(
        InstrumentEvent{note.frame, false, note.key, note.velocity, note.gate});
    const std::string& group = score.instruments[size_t(note.instrument)].choke;
    if (group.empty()) continue;
    for (size_t j = 0; j < score.instruments.size(); ++j) {
      if (int(j) != note.instrument && score.instruments[j].choke == group) {
        events[j].push_back(InstrumentEvent{note.frame, true});
      }
    }
  }
  // A choke at the frame of a note comes first, so it never silences that note.
  for (auto& list : events) {
    std::stable_sort(list.begin(), list.end(),
                     [](const InstrumentEvent& a, const InstrumentEvent& b) {
                       return a.frame < b.frame || (a.frame == b.frame && a.choke && !b.choke);
                     });
  }
  return events;
}

std::vector<std::vector<int64_t>> duckTriggers(const Score& score,
                                               const std::vector<NoteEvent>& notes) {
  std::vector<std::vector<int64_t>> triggers(score.instruments.size());
  for (size_t j = 0; j < score.instruments.size(); ++j) {
    const std::vector<int>& sources = score.instruments[j].duckBy;
    if (sources.empty()) continue;
    for (const NoteEvent& note : notes) {
      if (std::find(sources.begin(), sources.end(), note.instrument) == sources.end()) continue;
      if (triggers[j].empty() || triggers[j].back() != note.frame) {
        triggers[j].push_back(note.frame);
      }
    }
  }
  return triggers;
}

void fadeOut(std::vector<float>& left, std::vector<float>& right, float seconds) {
  const int64_t length = std::min<int64_t>(framesOf(seconds), int64_t(left.size()));
  const size_t start = left.size() - size_t(length);
  for (int64_t i = 0; i < length; ++i) {
    const float g = float(length - i) / float(length + 1);
    left[start + size_t(i)] *= g;
    right[start + size_t(i)] *= g;
  }
}

// A zeroed buffer for the whole song. On Linux its memory is asked for in huge pages where
// the system allows: a song is tens of megabytes, and faulting them in 4 KB pages costs
// more than some of the instruments.
std::vector<float> songBuffer(size_t frames) {
  std::vector<float> buffer;
  buffer.reserve(frames);
#if defined(__linux__)
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(buffer.data()) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(buffer.data() + frames) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  buffer.resize(frames, 0.0f);
  return buffer;
}

// ---- Instruments on several threads ----
// The song is rendered a window at a time: first every instrument renders the window into
// buses of its own (its stem), the instruments shared among the threads; then, block by
// block, the stems are added to the song's buses in instrument order and the send effects
// run. A stem holds exactly what the instrument would have added to buses that start at
// zero, and a bus that never added anything is skipped, so the sums are the ones a single
// thread makes, bit for bit.
constexpr int64_t kWindowFrames = 32 * 1024;
constexpr int64_t kWindowBlocks = kWindowFrames / kControlBlock;
static_assert(kWindowFrames % kControlBlock == 0);

class InstrumentStems {
 public:
  explicit InstrumentStems(size_t instruments)
      : samples_(instruments * kBuses * size_t(kWindowFrames)),
        added_(instruments * size_t(kWindowBlocks)),
        instruments_(instruments) {}

  // Renders one instrument's window [start, start + frames) into its stem.
  void render(size_t instrument, InstrumentPlayer& player, int64_t start, int64_t frames) {
    float* bus[kBuses];
    for (size_t b = 0; b < kBuses; ++b) bus[b] = channel(instrument, b);
    uint8_t* added = &added_[instrument * size_t(kWindowBlocks)];
    for (int64_t offset = 0, block = 0; offset < frames; offset += kControlBlock, ++block) {
      const int n = int(std::min<int64_t>(kControlBlock, frames - offset));
      for (float* b : bus) std::fill(b + offset, b + offset + n, 0.0f);
      const MixBuses buses{bus[0] + offset, bus[1] + offset, bus[2] + offset,
                           bus[3] + offset, bus[4] + offset, bus[5] + offset};
      added[block] = uint8_t(player.render(start + offset, n, buses));
    }
  }

  // Adds the stems' block at offset (within the window) to buses, in instrument order.
  void addInOrder(int64_t offset, int n, const MixBuses& buses) const {
    float* const targets[kBuses] = {buses.dryLeft,    buses.dryRight,   buses.delayLeft,
                                    buses.delayRight, buses.reverbLeft, buses.reverbRight};
    constexpr int kBusOfChannel[kBuses] = {kDryBus,   kDryBus,    kDelayBus,
                                           kDelayBus, kReverbBus, kReverbBus};
    const size_t block = size_t(offset / kControlBlock);
    for (size_t i = 0; i < instruments_; ++i) {
      const int added = added_[i * size_t(kWindowBlocks) + block];
      if (added == 0) continue;
      for (size_t b = 0; b < kBuses; ++b) {
        if ((added & kBusOfChannel[b]) == 0) continue;
        const float* from = channel(i, b) + offset;
        float* to = targets[b];
        for (int k = 0; k < n; ++k) to[k] += from[k];
      }
    }
  }

 private:
  static constexpr size_t kBuses = 6;
  float* channel(size_t instrument, size_t bus) {
    return &samples_[(instrument * kBuses + bus) * size_t(kWindowFrames)];
  }
  const float* channel(size_t instrument, size_t bus) const {
    return &samples_[(instrument * kBuses + bus) * size_t(kWindowFrames)];
  }

  std::vector<float> samples_;
  std::vector<uint8_t> added_;  // per instrument and block: the buses it added to
  size_t instruments_;
};

int threadCount(int requested, size_t instruments) {
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const int wanted = requested > 0 ? requested : cores;
  return std::max(1, std::min(wanted, int(std::max<size_t>(instruments, 1))));
}

// Threads that run one job together, the caller among them, and wait for each other at its
// end. The job is a short loop over the instruments, once per window.
class WindowWorkers {
 public:
  explicit WindowWorkers(int threads) : start_(threads), done_(threads) {
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { work(); });
  }
  ~WindowWorkers() {
    stop_ = true;
    start_.arrive_and_wait();
    for (std::thread& w : workers_) w.join();
  }
  WindowWorkers(const WindowWorkers&) = delete;
  WindowWorkers& operator=(const WindowWorkers&) = delete;

  void run(const std::function<void()>& job) {
    job_ = &job;
    start_.arrive_and_wait();
    job();
    done_.arrive_and_wait();
  }

 private:
  void work() {
    // The flush-to-zero mode is a thread's own; without it here the stems would differ.
    FlushDenormals flush;
    for (;;) {
      start_.arrive_and_wait();
      if (stop_) return;
      (*job_)();
      done_.arrive_and_wait();
    }
  }

  std::barrier<> start_, done_;
  std::atomic<bool> stop_ = false;
  const std::function<void()>* job_ = nullptr;
  std::vector<std::thread> workers_;
};

float toDb(double amplitude) {
  return amplitude > 0.0 ? float(20.0 * std::log10(amplitude)) : -200.0f;
}

}  // namespace

Rendering renderScore(const Score& score, const RenderOptions& options) {
  FlushDenormals flush;
  const int64_t frames = score.frames();
  const std::vector<NoteEvent> notes = scheduleNotes(score);
  auto events = instrumentEvents(score, notes);
  auto triggers = duckTriggers(score, notes);

  std::vector<std::unique_ptr<InstrumentPlayer>> players;
  for (size_t i = 0; i < score.instruments.size(); ++i) {
    const bool heard =
        options.solo.empty() || std::find(options.solo.begin(), options.solo.end(),
                                          score.instruments[i].name) != options.solo.end();
    players.push_back(heard ? std::make_unique<InstrumentPlayer>(
                                  score, int(i), std::move(events[i]), std::move(triggers[i]))
                            : nullptr);
  }
  StereoDelay delay;
  delay.configure(score.delay, score.framesPerBeat());
  Reverb reverb;
  reverb.configure(score.reverb);

  Rendering result;
  std::vector<float> left = songBuffer(size_t(frames)), right = songBuffer(size_t(frames));
  const int64_t progressEvery = 2 * kSampleRate;
  InstrumentStems stems(players.size());
  WindowWorkers workers(threadCount(options.threads, players.size()));
  for (int64_t windowStart = 0; windowStart < frames; windowStart += kWindowFrames) {
    const int64_t windowFrames = std::min(kWindowFrames, frames - windowStart);
    std::atomic<size_t> nextPlayer = 0;
    workers.run([&] {
      for (size_t p = nextPlayer++; p < players.size(); p = nextPlayer++) {
        if (players[p]) stems.render(p, *players[p], windowStart, windowFrames);
      }
    });
    for (int64_t offset = 0; offset < windowFrames; offset += kControlBlock) {
      const int64_t start = windowStart + offset;
      const int n = int(std::min<int64_t>(kControlBlock, frames - start));
      float delayLeft[kControlBlock] = {}, delayRight[kControlBlock] = {};
      float reverbLeft[kControlBlock] = {}, reverbRight[kControlBlock] = {};
      const MixBuses buses{left.data() + start, right.data() + start, delayLeft,
                           delayRight,          reverbLeft,           reverbRight};
      stems.addInOrder(offset, n, buses);
      delay.process(delayLeft, delayRight, buses.dryLeft, buses.dryRight, n);
      reverb.process(reverbLeft, reverbRight, buses.dryLeft, buses.dryRight, n);
      if (options.progress && start % progressEvery == 0) {
        options.progress(kRenderShare * double(start) / double(frames));
      }
    }
  }

  RenderReport& report = result.report;
  for (size_t i = 0; i < players.size(); ++i) {
    InstrumentReport r;
    r.name = score.instruments[i].name;
    if (players[i]) {
      const InstrumentLevels& levels = players[i]->levels();
      r.notes = levels.notes;
      r.peakDb = toDb(levels.peak);
      const double sounding = double(levels.soundingFrames);
      r.rmsDb = sounding > 0 ? toDb(std::sqrt(levels.sumOfSquares / (2.0 * sounding))) : -200.0f;
      r.share = frames > 0 ? float(sounding / double(frames)) : 0.0f;
    }
    report.instruments.push_back(r);
  }

  // ---- Master bus ----
  // The song is limited at a gain that brings it to the score's loudness: measured first
  // without the limiter, then corrected by what the limiter takes away. Measuring passes
  // keep nothing; the last pass writes the song back in place.
  fadeOut(left, right, score.master.fadeOut);
  LimiterSettings limiter;
  limiter.ceiling = gainOfDecibels(score.master.ceiling);
  float gainDb = options.masterGainDb.value_or(score.master.gain);
  const std::optional<float> target = options.masterGainDb ? std::nullopt : score.master.loudness;
  const size_t length = size_t(frames);
  // One pass of the limiter at gainDb; writes the song in place when keep is set.
  float peak = 0.0f;
  auto limitPass = [&](bool keep) {
    LoudnessMeter meter;
    limitWhole(
        left.data(), right.data(), length, gainOfDecibels(gainDb), limiter,
        [&](size_t first, const float* l, const float* r, size_t count) {
          meter.add(l, r, count);
          if (!keep) return;
          for (size_t i = 0; i < count; ++i) {
            peak = std::max(peak, std::max(std::fabs(l[i]), std::fabs(r[i])));
            report.clippedSamples += (std::fabs(l[i]) >= 1.0f) + (std::fabs(r[i]) >= 1.0f);
          }
          std::copy(l, l + count, left.data() + first);
          std::copy(r, r + count, right.data() + first);
        },
        &report.limiterReductionDb);
    return meter.profile();
  };
  bool measured = !target;
  if (target) {
    const double before = LoudnessProfile(left.data(), right.data(), length).integrated();
    measured = before <= -70.0;  // silence: nothing to bring anywhere
    if (!measured) gainDb = float(*target - before);
  }
  for (int pass = 1; !measured && pass <= kMaxLoudnessPasses; ++pass) {
    const double reached = limitPass(false).integrated();
    if (options.progress) options.progress(kRenderShare + (1.0 - kRenderShare) * pass / 4.0);
    measured = std::fabs(*target - reached) < kLoudnessTolerance;
    gainDb += float(*target - reached);
  }
  report.masterGainDb = gainDb;
  const LoudnessProfile profile = limitPass(true);
  report.loudness = profile.integrated();
  report.peakDb = toDb(peak);
  for (size_t s = 0; s < score.sections.size(); ++s) {
    const Section& section = score.sections[s];
    const int endBar = s + 1 < score.sections.size() ? score.sections[s + 1].bar : score.bars + 1;
    const size_t first = size_t(score.frameOfBar(section.bar) / kLoudnessStep);
    const size_t end = size_t(score.frameOfBar(endBar) / kLoudnessStep);
    report.sections.push_back(SectionReport{section.name, section.bar,
                                            profile.integrated(first, end),
                                            profile.maxShortTerm(first, end)});
  }
  result.left = std::move(left);
  result.right = std::move(right);
  if (options.progress) options.progress(1.0);
  return result;
}

}  // namespace halvik::synth
