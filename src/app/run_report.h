// The run report: what a headless run says of itself for a program that drives it (the
// farm), apart from the messages people read. With `--report-fd N` the player writes one JSON
// object per line on descriptor N (1 is standard output, which GNU parallel and ssh carry
// back from a host). The format is documented in docs/run-report.md; every line has an
// "event":
//
//   {"event":"start","report":1,"purpose":"video","first":F,"end":E}
//   {"event":"chunk","chunk":K,"of":N,"first":F,"end":E,"loadSeconds":S,"catchUpSeconds":S}
//   {"event":"progress","done":D,"of":T}        at most twice a second, and at the last frame
//   {"event":"end","exitCode":C}                always the last line (0: the output is whole)
//
// Frames are numbered at the run's frame rate; [first, end) is the range the run renders.
// A report is a value the run owns; writes are whole lines with one write(2) each, from the
// thread that runs the export.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace halvik {

class RunReport {
 public:
  // The format's version, said in the start event; a reader refuses a greater one.
  static constexpr int kVersion = 1;

  RunReport() = default;
  explicit RunReport(int fd) : fd_(fd) {}
  bool active() const { return fd_ >= 0; }

  void start(const char* purpose, int64_t first, int64_t end) const;
  void chunk(int index, int count, int64_t first, int64_t end, double loadSeconds,
             double catchUpSeconds) const;
  // Frames done of total; said when half a second has passed since the last, and at the end.
  void progress(int64_t done, int64_t total) const;
  void end(int exitCode) const;

 private:
  void line(const std::string& json) const;

  int fd_ = -1;
  mutable std::chrono::steady_clock::time_point saidAt_{};
};

}  // namespace halvik
