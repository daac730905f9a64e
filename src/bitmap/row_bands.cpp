// The row band workers (see row_bands.h): threads started on first use, a job at a time,
// bands handed out by an atomic counter so a slow band does not hold up the others.
#include "bitmap/row_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/worker_count.h"

namespace halvik {

namespace {

// Whether this thread is running a band: a band that splits again runs inline.
thread_local bool insideBand = false;

class RowBandPool {
 public:
  // The one pool of the process, shared by every project: its threads are the machine's, and
  // it keeps no state of a bitmap between calls.
  static RowBandPool& instance() {
    static RowBandPool pool;
    return pool;
  }

  ~RowBandPool() { stopThreads(); }

  int workers() {
    std::lock_guard call(callMutex_);
    return workers_;
  }

  void setWorkers(int workers) {
    std::lock_guard call(callMutex_);
    stopThreads();
    workers_ = std::clamp(workers, 1, kMaxWorkers);
  }

  // False when the workers are busy with another caller's job.
  bool run(int32_t height, const RowBandBody& body) {
    std::unique_lock call(callMutex_, std::try_to_lock);
    if (!call.owns_lock()) return false;
    if (workers_ <= 1) return false;
    startThreads();
    // A few bands a worker: the rows of a radial or rotated picture do not all cost the same.
    const int32_t bands = std::min(height, int32_t(workers_) * 4);
    {
      std::lock_guard lock(mutex_);
      job_ = Job{&body, height, bands};
      nextBand_.store(0);
      pending_.store(bands);
      ++generation_;
    }
    wake_.notify_all();
    workBands(job_);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_.load() == 0 && active_ == 0; });
    job_.body = nullptr;
    return true;
  }

 private:
  static constexpr int kMaxWorkers = 16;

  struct Job {
    const RowBandBody* body = nullptr;
    int32_t height = 0, bands = 0;
  };

  RowBandPool() {
    workers_ = std::clamp(availableWorkers(), 1, kMaxWorkers);
    // HALVIK_BITMAP_THREADS=N: share the bitmaps among N threads instead (1: none), whatever
    // HALVIK_THREADS says for the other pools.
    if (const char* text = std::getenv("HALVIK_BITMAP_THREADS")) {
      const int requested = std::atoi(text);
      if (requested > 0) workers_ = std::min(requested, kMaxWorkers);
    }
  }

  void startThreads() {
    if (!threads_.empty()) return;
    stopping_ = false;
    for (int i = 1; i < workers_; ++i) threads_.emplace_back([this] { workerLoop(); });
  }

  void stopThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void workBands(const Job& job) {
    const bool outer = insideBand;
    insideBand = true;
    for (;;) {
      const int32_t band = nextBand_.fetch_add(1);
      if (band >= job.bands) break;
      const int32_t first = int32_t(int64_t(band) * job.height / job.bands);
      const int32_t end = int32_t(int64_t(band + 1) * job.height / job.bands);
      (*job.body)(first, end);
      if (pending_.fetch_sub(1) == 1) {
        std::lock_guard lock(mutex_);
        done_.notify_all();
      }
    }
    insideBand = outer;
  }

  void workerLoop() {
    uint64_t seen = 0;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        if (job_.body == nullptr) continue;  // woke after the job was done
        job = job_;
        ++active_;
      }
      workBands(job);
      {
        std::lock_guard lock(mutex_);
        --active_;
      }
      done_.notify_all();
    }
  }

  std::mutex callMutex_;  // one job at a time
  int workers_ = 1;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopping_ = false;
  uint64_t generation_ = 0;
  Job job_;
  int active_ = 0;  // workers inside the current job
  std::atomic<int32_t> nextBand_{0}, pending_{0};
};

}  // namespace

void forEachRowBand(int32_t width, int32_t height, const RowBandBody& body) {
  if (height <= 0) return;
  const bool large = int64_t(width) * int64_t(height) >= kRowBandMinimumPixels && height > 1;
  if (large && !insideBand && RowBandPool::instance().run(height, body)) return;
  body(0, height);
}

int rowBandWorkers() {
  return RowBandPool::instance().workers();
}

void setRowBandWorkers(int workers) {
  RowBandPool::instance().setWorkers(workers);
}

}  // namespace halvik
