// The renderer (see renderer.h).
#include "synth/renderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "core/worker_count.h"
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

// The fade-out's gain at frame i of a song of frames frames, 1 before the fade.
class FadeOut {
 public:
  FadeOut(float seconds, int64_t frames)
      : length_(std::min<int64_t>(framesOf(seconds), frames)), start_(frames - length_) {}
  // Fades frames [first, first + n) of the song, held at left and right.
  void apply(int64_t first, float* left, float* right, int64_t n) const {
    for (int64_t k = std::max(first, start_); k < first + n; ++k) {
      const int64_t i = k - start_;
      const float g = float(length_ - i) / float(length_ + 1);
      left[k - first] *= g;
      right[k - first] *= g;
    }
  }

 private:
  int64_t length_, start_;
};

int threadCount(int requested, size_t instruments) {
  const int wanted = requested > 0 ? requested : availableWorkers();
  return std::max(1, std::min(wanted, int(std::max<size_t>(instruments, 1))));
}

// Threads that run a list of tasks together, the caller among them, each task taken by the
// first thread free, and wait for each other at its end.
class Workers {
 public:
  explicit Workers(int threads) : start_(threads), done_(threads), threads_(threads) {
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { work(); });
  }
  ~Workers() {
    stop_ = true;
    start_.arrive_and_wait();
    for (std::thread& w : workers_) w.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int threads() const { return threads_; }

  // Runs every task once; returns when all are done.
  void run(const std::vector<std::function<void()>>& tasks) {
    tasks_ = &tasks;
    next_ = 0;
    start_.arrive_and_wait();
    take();
    done_.arrive_and_wait();
  }

 private:
  void take() {
    for (size_t t = next_++; t < tasks_->size(); t = next_++) (*tasks_)[t]();
  }
  void work() {
    // The flush-to-zero mode is a thread's own; without it here the samples would differ.
    FlushDenormals flush;
    for (;;) {
      start_.arrive_and_wait();
      if (stop_) return;
      take();
      done_.arrive_and_wait();
    }
  }

  std::barrier<> start_, done_;
  int threads_;
  std::atomic<bool> stop_ = false;
  std::atomic<size_t> next_ = 0;
  const std::vector<std::function<void()>>* tasks_ = nullptr;
  std::vector<std::thread> workers_;
};

// ---- The song, a window at a time ----
// Each window goes through four steps, every step a task of its own:
//   1. every instrument renders the window into buses of its own (its stem);
//   2. the stems are summed into the song's dry bus and the window's send buses, in the
//      score's instrument order, in parts;
//   3. the delay and the reverb's two channels run over the window's sends;
//   4. their returns are added to the dry bus and the fade-out applied; then the window's
//      loudness is measured.
// The steps of consecutive windows run side by side: while the instruments render window
// w, the stems of w - 1 are summed, the effects run over w - 2, and so on, so every thread
// finds work and the threads meet once a window. A stem holds exactly what its
// instrument would have added to buses that start at zero, and the sums, effects and
// returns are the ones one thread makes block by block, so the samples do not depend on
// the number of threads, bit for bit. The tasks are handed out longest first, as long as
// they took in the window before: the clock orders the work, the samples never see it.
constexpr int64_t kWindowFrames = 16 * 1024;
constexpr int64_t kWindowBlocks = kWindowFrames / kControlBlock;
static_assert(kWindowFrames % kControlBlock == 0);

// A buffer of tens of megabytes, its elements left as they come (the allocator decides).
// On Linux its memory is asked for in huge pages where the system allows: faulting it in
// 4 KB pages costs more than some of the instruments.
template <class Buffer>
Buffer largeBuffer(size_t size) {
  Buffer buffer;
  buffer.reserve(size);
#if defined(__linux__)
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(buffer.data()) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(buffer.data() + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  buffer.resize(size);
  return buffer;
}

class WindowMixer {
 public:
  WindowMixer(const Score& score, std::vector<std::unique_ptr<InstrumentPlayer>>& players,
              SongSamples& left, SongSamples& right, bool measure, int sumParts)
      : players_(players),
        left_(left),
        right_(right),
        frames_(int64_t(left.size())),
        bufferFrames_(
            std::min(kWindowFrames, (frames_ + kControlBlock - 1) / kControlBlock * kControlBlock)),
        fade_(score.master.fadeOut, int64_t(left.size())),
        stems_(largeBuffer<SongSamples>(2 * players.size() * kStemBuses * size_t(bufferFrames_))),
        written_(2 * players.size() * size_t(kWindowBlocks)),
        measure_(measure),
        sumParts_(sumParts),
        cost_(players.size() + kFirstSumTask + size_t(sumParts), 0.0) {
    delay_.configure(score.delay, score.framesPerBeat());
    reverb_.configure(score.reverb);
    for (auto& set : sends_) {
      for (auto& channel : set) channel.resize(size_t(bufferFrames_));
    }
    for (auto& set : returns_) {
      for (auto& channel : set) channel.resize(size_t(bufferFrames_));
    }
  }

  int64_t windows() const { return (frames_ + kWindowFrames - 1) / kWindowFrames; }
  // The rounds of tasks: one a window, and four more for the steps that trail behind.
  int64_t rounds() const { return windows() + 4; }

  // The tasks of round r: step 1 of window r, step 2 of r - 1, step 3 of r - 2, step 4 of
  // r - 3 and the loudness of r - 4, longest first.
  void tasksOfRound(int64_t r, std::vector<std::function<void()>>& tasks) {
    order_.clear();
    if (inSong(r)) {
      for (size_t p = 0; p < players_.size(); ++p) {
        if (players_[p]) add(p, [this, r, p] { renderStem(r, p); });
      }
    }
    if (inSong(r - 1)) {
      const int64_t blocks = (frameCount(r - 1) + kControlBlock - 1) / kControlBlock;
      for (int part = 0; part < sumParts_; ++part) {
        const int64_t first = blocks * part / sumParts_, end = blocks * (part + 1) / sumParts_;
        if (first < end) {
          add(players_.size() + kFirstSumTask + size_t(part),
              [this, r, first, end] { sumStems(r - 1, first, end); });
        }
      }
    }
    if (inSong(r - 2)) {
      add(players_.size() + kDelayTask, [this, r] { runDelay(r - 2); });
      add(players_.size() + kReverbLeftTask, [this, r] { runReverb(r - 2, 0); });
      add(players_.size() + kReverbRightTask, [this, r] { runReverb(r - 2, 1); });
    }
    if (inSong(r - 3)) add(players_.size() + kFinishTask, [this, r] { finish(r - 3); });
    if (measure_ && inSong(r - 4)) {
      add(players_.size() + kMeasureTask, [this, r] { measure(r - 4); });
    }
    std::stable_sort(order_.begin(), order_.end(),
                     [this](const Task& a, const Task& b) { return cost_[a.key] > cost_[b.key]; });
    tasks.clear();
    for (Task& task : order_) {
      tasks.emplace_back([this, key = task.key, run = std::move(task.run)] {
        const auto start = std::chrono::steady_clock::now();
        run();
        cost_[key] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      });
    }
  }

  // The loudness of the finished song (of every window when measuring).
  const LoudnessMeter& meter() const { return meter_; }

 private:
  static constexpr size_t kStemBuses = 6;
  enum Send { kDelayLeft, kDelayRight, kReverbLeft, kReverbRight };
  enum Return { kEchoLeft, kEchoRight, kWetLeft, kWetRight };
  // The keys of the tasks' costs after the instruments'.
  enum : size_t {
    kDelayTask,
    kReverbLeftTask,
    kReverbRightTask,
    kFinishTask,
    kMeasureTask,
    kFirstSumTask
  };
  struct Task {
    size_t key;
    std::function<void()> run;
  };
  void add(size_t key, std::function<void()> run) { order_.push_back({key, std::move(run)}); }

  bool inSong(int64_t w) const { return w >= 0 && w < windows(); }
  int64_t firstFrame(int64_t w) const { return w * kWindowFrames; }
  int64_t frameCount(int64_t w) const { return std::min(kWindowFrames, frames_ - firstFrame(w)); }
  // Two windows' stems, sends and returns are alive at once: the one a step writes and the
  // one the next step reads.
  float* stem(int64_t w, size_t player, size_t bus) {
    const size_t set = size_t(w & 1);
    return &stems_[((set * players_.size() + player) * kStemBuses + bus) * size_t(bufferFrames_)];
  }
  uint8_t* written(int64_t w, size_t player) {
    return &written_[(size_t(w & 1) * players_.size() + player) * size_t(kWindowBlocks)];
  }
  std::array<std::vector<float>, 4>& sends(int64_t w) { return sends_[size_t(w & 1)]; }
  std::array<std::vector<float>, 4>& returns(int64_t w) { return returns_[size_t(w & 1)]; }

  void renderStem(int64_t w, size_t p) {
    float* bus[kStemBuses];
    for (size_t b = 0; b < kStemBuses; ++b) bus[b] = stem(w, p, b);
    uint8_t* blockWritten = written(w, p);
    const int64_t start = firstFrame(w), frames = frameCount(w);
    for (int64_t offset = 0, block = 0; offset < frames; offset += kControlBlock, ++block) {
      const int n = int(std::min<int64_t>(kControlBlock, frames - offset));
      const MixBuses buses{bus[0] + offset, bus[1] + offset, bus[2] + offset,
                           bus[3] + offset, bus[4] + offset, bus[5] + offset};
      blockWritten[block] = uint8_t(players_[p]->render(start + offset, n, buses));
    }
  }

  // Sums blocks [firstBlock, endBlock) of the stems, in instrument order, into the dry bus
  // and the sends. The first stem is written as 0 + x, which is what adding it to a cleared
  // bus gives (no -0), and a block that no stem wrote is cleared.
  void sumStems(int64_t w, int64_t firstBlock, int64_t endBlock) {
    std::array<std::vector<float>, 4>& send = sends(w);
    const int64_t start = firstFrame(w), frames = frameCount(w);
    float* const targets[kStemBuses] = {left_.data() + start,     right_.data() + start,
                                        send[kDelayLeft].data(),  send[kDelayRight].data(),
                                        send[kReverbLeft].data(), send[kReverbRight].data()};
    constexpr int kBusOfStem[kStemBuses] = {kDryBus,   kDryBus,    kDelayBus,
                                            kDelayBus, kReverbBus, kReverbBus};
    // The instruments heard in a block, in order, and the buses each wrote.
    std::vector<std::pair<size_t, int>> heard;
    heard.reserve(players_.size());
    for (int64_t block = firstBlock; block < endBlock; ++block) {
      heard.clear();
      for (size_t p = 0; p < players_.size(); ++p) {
        const int buses = players_[p] ? written(w, p)[block] : 0;
        if (buses != 0) heard.emplace_back(p, buses);
      }
      const int64_t offset = block * kControlBlock;
      const int n = int(std::min<int64_t>(kControlBlock, frames - offset));
      for (size_t b = 0; b < kStemBuses; ++b) {
        float* to = targets[b] + offset;
        bool first = true;
        for (const auto& [p, buses] : heard) {
          if ((buses & kBusOfStem[b]) == 0) continue;
          const float* from = stem(w, p, b) + offset;
          if (n == kControlBlock) {
            addBlock<kControlBlock>(to, from, first);
          } else {
            addBlock(to, from, first, n);
          }
          first = false;
        }
        if (first) std::fill(to, to + n, 0.0f);
      }
    }
  }

  // to = 0 + from for the first stem of a bus, else to += from; whole blocks with a length
  // the compiler knows.
  template <int kLength>
  static void addBlock(float* __restrict to, const float* __restrict from, bool first) {
    addBlock(to, from, first, kLength);
  }
  static inline __attribute__((always_inline)) void addBlock(float* __restrict to,
                                                             const float* __restrict from,
                                                             bool first, int n) {
    if (first) {
      for (int k = 0; k < n; ++k) to[k] = 0.0f + from[k];
    } else {
      for (int k = 0; k < n; ++k) to[k] += from[k];
    }
  }

  void runDelay(int64_t w) {
    const int n = int(frameCount(w));
    std::array<std::vector<float>, 4>& send = sends(w);
    float* echoLeft = returns(w)[kEchoLeft].data();
    float* echoRight = returns(w)[kEchoRight].data();
    std::fill(echoLeft, echoLeft + n, 0.0f);
    std::fill(echoRight, echoRight + n, 0.0f);
    delay_.process(send[kDelayLeft].data(), send[kDelayRight].data(), echoLeft, echoRight, n);
  }

  void runReverb(int64_t w, int channel) {
    std::array<std::vector<float>, 4>& send = sends(w);
    reverb_.processChannel(channel, send[kReverbLeft].data(), send[kReverbRight].data(),
                           returns(w)[size_t(channel == 0 ? kWetLeft : kWetRight)].data(),
                           int(frameCount(w)));
  }

  // Adds the effects' returns to the dry bus, in the order of one thread (the delay, then
  // the reverb), and fades.
  void finish(int64_t w) {
    const int64_t start = firstFrame(w);
    const int n = int(frameCount(w));
    float* dryLeft = left_.data() + start;
    float* dryRight = right_.data() + start;
    const std::array<std::vector<float>, 4>& back = returns(w);
    const float* echoLeft = back[kEchoLeft].data();
    const float* echoRight = back[kEchoRight].data();
    for (int i = 0; i < n; ++i) {
      dryLeft[i] += echoLeft[i];
      dryRight[i] += echoRight[i];
    }
    reverb_.mix(back[kWetLeft].data(), back[kWetRight].data(), dryLeft, dryRight, n);
    fade_.apply(start, dryLeft, dryRight, n);
  }

  void measure(int64_t w) {
    meter_.add(left_.data() + firstFrame(w), right_.data() + firstFrame(w), size_t(frameCount(w)));
  }

  std::vector<std::unique_ptr<InstrumentPlayer>>& players_;
  SongSamples& left_;
  SongSamples& right_;
  int64_t frames_;
  int64_t bufferFrames_;  // a window's, or less for a song shorter than one
  FadeOut fade_;
  SongSamples stems_;             // written before read, block by block
  std::vector<uint8_t> written_;  // per window set, instrument and block: the buses written
  std::array<std::array<std::vector<float>, 4>, 2> sends_, returns_;
  StereoDelay delay_;
  Reverb reverb_;
  bool measure_;
  int sumParts_;
  LoudnessMeter meter_;
  std::vector<double> cost_;  // seconds each task took the last time it ran
  std::vector<Task> order_;
};

// ---- The master bus on two threads ----
// The limiter is a serial chain, and so is the loudness meter behind it; with a second
// thread the meter follows the limiter a few chunks behind, handed them through a ring.
class LimitedRing {
 public:
  LimitedRing() : slots_(std::make_unique_for_overwrite<Slot[]>(kSlots)) {}

  // The limiter's side: frames in order, in pieces of any length.
  void put(size_t first, const float* left, const float* right, size_t count) {
    while (count > 0) {
      Slot& slot = slots_[produced_ % kSlots];
      if (filling_ == 0) {
        for (size_t done = consumed_.load(std::memory_order_acquire); produced_ - done >= kSlots;
             done = consumed_.load(std::memory_order_acquire)) {
          consumed_.wait(done, std::memory_order_acquire);
        }
        slot.first = first;
      }
      const size_t take = std::min(count, kChunkFrames - filling_);
      std::copy(left, left + take, slot.left + filling_);
      std::copy(right, right + take, slot.right + filling_);
      filling_ += take;
      first += take;
      left += take;
      right += take;
      count -= take;
      if (filling_ == kChunkFrames) publish(0);
    }
  }
  // After the last frame.
  void close() {
    if (filling_ > 0) publish(0);
    publish(kClosed);
  }

  // The meter's side: hands every chunk to use, in order, until the ring is closed.
  void drain(const LimitedBlock& use) {
    for (size_t taken = 0;;) {
      const size_t state = published_.load(std::memory_order_acquire);
      if (taken < (state & ~kClosed)) {
        const Slot& slot = slots_[taken % kSlots];
        use(slot.first, slot.left, slot.right, slot.count);
        consumed_.store(++taken, std::memory_order_release);
        consumed_.notify_one();
      } else if ((state & kClosed) != 0) {
        return;
      } else {
        published_.wait(state, std::memory_order_acquire);
      }
    }
  }

 private:
  static constexpr size_t kChunkFrames = 8192, kSlots = 8;
  static constexpr size_t kClosed = size_t(1) << (8 * sizeof(size_t) - 1);
  struct Slot {
    size_t first = 0, count = 0;
    float left[kChunkFrames], right[kChunkFrames];
  };
  void publish(size_t closed) {
    if (closed == 0) {
      slots_[produced_ % kSlots].count = filling_;
      filling_ = 0;
      ++produced_;
    }
    published_.store(produced_ | closed, std::memory_order_release);
    published_.notify_one();
  }

  std::unique_ptr<Slot[]> slots_;
  size_t produced_ = 0, filling_ = 0;  // the limiter's own
  std::atomic<size_t> published_ = 0;  // chunks ready, and kClosed at the end
  std::atomic<size_t> consumed_ = 0;
};

// Limits the song at gain and hands the output to use in order: on two threads through a
// ring when there are two, else directly.
void limitSong(Workers& workers, const float* left, const float* right, size_t frames, float gain,
               const LimiterSettings& settings, const LimitedBlock& use, float* reductionDb) {
  // A short song is limited on one thread: handing it over would cost more than it saves.
  constexpr size_t kHandOverFrames = size_t(1) << 16;
  if (workers.threads() < 2 || frames < kHandOverFrames) {
    limitWhole(left, right, frames, gain, settings, use, reductionDb);
    return;
  }
  LimitedRing ring;
  workers.run({[&] {
                 limitWhole(
                     left, right, frames, gain, settings,
                     [&](size_t first, const float* l, const float* r, size_t count) {
                       ring.put(first, l, r, count);
                     },
                     reductionDb);
                 ring.close();
               },
               [&] { ring.drain(use); }});
}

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
  Rendering result;
  SongSamples left = largeBuffer<SongSamples>(size_t(frames));
  SongSamples right = largeBuffer<SongSamples>(size_t(frames));
  // The loudness the song is brought to, unless the caller sets the master gain.
  const bool levelled = !options.masterGainDb && score.master.loudness.has_value();
  const float goal = levelled ? *score.master.loudness : 0.0f;
  Workers workers(threadCount(options.threads, players.size()));
  WindowMixer mixer(score, players, left, right, levelled, workers.threads());
  std::vector<std::function<void()>> tasks;
  const int64_t progressEvery = 2 * kSampleRate;
  int64_t nextProgress = 0;
  for (int64_t r = 0; r < mixer.rounds(); ++r) {
    mixer.tasksOfRound(r, tasks);
    workers.run(tasks);
    const int64_t start = std::min(r * kWindowFrames, frames);
    if (options.progress && start >= nextProgress && start < frames) {
      options.progress(kRenderShare * double(start) / double(frames));
      nextProgress += progressEvery * ((start - nextProgress) / progressEvery + 1);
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
  LimiterSettings limiter;
  limiter.ceiling = gainOfDecibels(score.master.ceiling);
  float gainDb = options.masterGainDb.value_or(score.master.gain);
  const size_t length = size_t(frames);
  // One pass of the limiter at gainDb; writes the song in place when keep is set.
  float peak = 0.0f;
  auto limitPass = [&](bool keep) {
    LoudnessMeter meter;
    limitSong(
        workers, left.data(), right.data(), length, gainOfDecibels(gainDb), limiter,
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
  bool measured = !levelled;
  if (levelled) {
    const double before = mixer.meter().profile().integrated();
    measured = before <= -70.0;  // silence: nothing to bring anywhere
    if (!measured) gainDb = float(goal - before);
  }
  for (int pass = 1; !measured && pass <= kMaxLoudnessPasses; ++pass) {
    const double reached = limitPass(false).integrated();
    if (options.progress) options.progress(kRenderShare + (1.0 - kRenderShare) * pass / 4.0);
    measured = std::fabs(goal - reached) < kLoudnessTolerance;
    gainDb += float(goal - reached);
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
