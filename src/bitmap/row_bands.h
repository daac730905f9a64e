// Row bands: the large bitmap kernels split their rows across the machine's cores. Each of
// those kernels computes a pixel from its position and the inputs alone, so a band holds
// exactly what the single loop writes into its rows, whatever the number of workers.
#pragma once

#include <cstdint>
#include <type_traits>

namespace halvik {

// Pictures smaller than this are computed on the calling thread: handing out bands would cost
// more than it saves.
constexpr int64_t kRowBandMinimumPixels = 256 * 256;

// What a band runs: body(firstRow, endRow). A reference to the caller's callable, not a copy,
// so handing out a kernel allocates nothing; the callable outlives the call that takes it.
class RowBandBody {
 public:
  template <class Body>
  requires(!std::is_same_v<std::remove_cvref_t<Body>, RowBandBody>) RowBandBody(
      const Body& body)  // NOLINT(google-explicit-constructor): lambdas pass as they are
      : body_(&body), run_([](const void* b, int32_t first, int32_t end) {
          (*static_cast<const Body*>(b))(first, end);
        }) {}

  void operator()(int32_t firstRow, int32_t endRow) const { run_(body_, firstRow, endRow); }

 private:
  const void* body_;
  void (*run_)(const void*, int32_t, int32_t);
};

// Runs body over bands that cover rows [0, height) once each, and returns when all are done:
// on the worker threads and the calling one when width x height reaches
// kRowBandMinimumPixels, else (and when called from inside a band, or while another thread
// uses the workers) as one band on the calling thread.
void forEachRowBand(int32_t width, int32_t height, const RowBandBody& body);

// The threads that share the bands, the calling one included: the CPUs this process may use by
// default (core/worker_count.h: the affinity mask, the cgroup quota, HALVIK_THREADS), or the
// environment's HALVIK_BITMAP_THREADS (at most 16). 1 computes every picture
// on the calling thread.
int rowBandWorkers();
void setRowBandWorkers(int workers);

}  // namespace halvik
