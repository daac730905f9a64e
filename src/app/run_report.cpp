// The run report (see run_report.h), as JSON lines.
#include "app/run_report.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

namespace halvik {

// All events leave through here; a negative descriptor drops them, so callers need not test
// active() first.
void RunReport::line(const std::string& json) const {
  if (fd_ < 0) return;
  const std::string text = json + "\n";
  size_t written = 0;
  // write(2) may accept only part of the text, so each pass resumes at the offset already written.
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a reader that went away is not the run's failure
    written += size_t(n);
  }
}

void RunReport::start(const char* purpose, int64_t first, int64_t end) const {
  // dump() without an indent gives a single line, with keys sorted by name rather than in the
  // order listed here.
  line(nlohmann::json{{"event", "start"},
                      {"report", kVersion},
                      {"purpose", purpose},
                      {"first", first},
                      {"end", end}}
           .dump());
}

// A load or catch-up time that is not finite would be dumped as null.
void RunReport::chunk(int index, int count, int64_t first, int64_t end, double loadSeconds,
                      double catchUpSeconds) const {
  line(nlohmann::json{{"event", "chunk"},
                      {"chunk", index},
                      {"of", count},
                      {"first", first},
                      {"end", end},
                      {"loadSeconds", loadSeconds},
                      {"catchUpSeconds", catchUpSeconds}}
           .dump());
}

void RunReport::progress(int64_t done, int64_t total) const {
  if (fd_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  // With calls at 0, 300 and 600 ms after a report, only the last is written; done == total skips
  // the wait.
  if (done < total && now - saidAt_ < std::chrono::milliseconds(500)) return;
  // Set only when a line is said, so dropped calls do not postpone the next one.
  saidAt_ = now;
  line(nlohmann::json{{"event", "progress"}, {"done", done}, {"of", total}}.dump());
}

// Leaves the descriptor open.
void RunReport::end(int exitCode) const {
  line(nlohmann::json{{"event", "end"}, {"exitCode", exitCode}}.dump());
}

}  // namespace halvik
