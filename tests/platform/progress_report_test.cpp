// Progress reports: nothing in a log for short work, a line per tenth for long work, and a bar
// redrawn in place on a terminal (a pseudo-terminal here).
#include "platform/progress_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace halvik {
namespace {

// A stream that is not a terminal and keeps what was written.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// Work of `steps` equal steps, each taking stepSeconds (binary fractions, so the times are
// exact), reported after each step; total is the whole (the work ends when it equals steps).
void reportWork(std::FILE* out, int steps, double stepSeconds, double total) {
  double now = 1000.0;
  ProgressReport report(out, {"export", total, "frames", 10.0}, [&] { return now; });
  for (int i = 1; i <= steps; ++i) {
    now += stepSeconds;
    report.update(double(i));
  }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) result.push_back(text.substr(start));
  return result;
}

struct LogCase {
  const char* name;
  int steps;
  double stepSeconds;
  double total;
  std::vector<std::string> expected;
};

class ProgressInALog : public testing::TestWithParam<LogCase> {};

TEST_P(ProgressInALog, PrintsWholeLinesOnlyForLongWork) {
  const LogCase& c = GetParam();
  MemoryStream log;
  reportWork(log.file(), c.steps, c.stepSeconds, c.total);
  const std::string text = log.text();
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  EXPECT_EQ(lines(text), c.expected) << text;
}

const LogCase kLogCases[] = {
    {"ShortWorkSaysNothing", 100, 1.0 / 64, 100.0, {}},
    {"LongWorkGivesALineAtEachTenth",
     100,
     0.25,
     100.0,
     {"export: 10% (10/100 frames, 0.40x, 0:23 left)",
      "export: 20% (20/100 frames, 0.40x, 0:20 left)",
      "export: 30% (30/100 frames, 0.40x, 0:18 left)",
      "export: 40% (40/100 frames, 0.40x, 0:15 left)",
      "export: 50% (50/100 frames, 0.40x, 0:13 left)",
      "export: 60% (60/100 frames, 0.40x, 0:10 left)",
      "export: 70% (70/100 frames, 0.40x, 0:08 left)",
      "export: 80% (80/100 frames, 0.40x, 0:05 left)",
      "export: 90% (90/100 frames, 0.40x, 0:03 left)", "export: 100% (100/100 frames, 0.40x)"}},
    // Quiet for two seconds, then a line at the tenth reached, and one per tenth after it.
    {"WorkJustLongerThanTheQuietTimeStartsAtTheTenthItHasReached",
     10,
     0.25,
     10.0,
     {"export: 80% (8/10 frames, 0.40x, 0:01 left)", "export: 90% (9/10 frames, 0.40x, 0:00 left)",
      "export: 100% (10/10 frames, 0.40x)"}},
    // Many small steps give no more lines than tenths.
    {"ManyStepsStillTenLines",
     10000,
     1.0 / 128,
     10000.0,
     {"export: 10% (1000/10000 frames, 12.80x, 1:10 left)",
      "export: 20% (2000/10000 frames, 12.80x, 1:03 left)",
      "export: 30% (3000/10000 frames, 12.80x, 0:55 left)",
      "export: 40% (4000/10000 frames, 12.80x, 0:47 left)",
      "export: 50% (5000/10000 frames, 12.80x, 0:39 left)",
      "export: 60% (6000/10000 frames, 12.80x, 0:31 left)",
      "export: 70% (7000/10000 frames, 12.80x, 0:23 left)",
      "export: 80% (8000/10000 frames, 12.80x, 0:16 left)",
      "export: 90% (9000/10000 frames, 12.80x, 0:08 left)",
      "export: 100% (10000/10000 frames, 12.80x)"}},
    // Work given up half way ends without a last line.
    {"AbandonedWorkEndsWhereItStopped",
     50,
     0.25,
     100.0,
     {"export: 10% (10/100 frames, 0.40x, 0:23 left)",
      "export: 20% (20/100 frames, 0.40x, 0:20 left)",
      "export: 30% (30/100 frames, 0.40x, 0:18 left)",
      "export: 40% (40/100 frames, 0.40x, 0:15 left)",
      "export: 50% (50/100 frames, 0.40x, 0:13 left)"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, ProgressInALog, testing::ValuesIn(kLogCases), test::CaseName());

TEST(ProgressReport, OnNoStreamPrintsNothingAndIsNoTerminal) {
  double now = 0.0;
  ProgressReport report(nullptr, {"loading"}, [&] { return now; });
  now = 100.0;
  report.update(1.0);
  report.finish();
  EXPECT_FALSE(report.toTerminal());
}

// A pseudo-terminal: what the report writes comes out of its master side.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    file_ = fdopen(slave_, "w");
  }
  ~PseudoTerminal() {
    if (file_ != nullptr) std::fclose(file_);
    if (master_ >= 0) close(master_);
  }
  std::FILE* file() { return file_; }
  // What has arrived so far (the terminal's output processing may turn '\n' into "\r\n").
  std::string read() {
    std::fflush(file_);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::FILE* file_ = nullptr;
};

TEST(ProgressOnATerminal, RedrawsOneLineInPlaceAtMostFourTimesASecond) {
  PseudoTerminal terminal;
  if (terminal.file() == nullptr) GTEST_SKIP() << "no pseudo-terminal";
  double now = 0.0;
  {
    ProgressReport report(terminal.file(), {"export", 40.0, "frames", 10.0}, [&] { return now; });
    EXPECT_TRUE(report.toTerminal());
    // Forty steps of 0.1 s: a redraw every third step at most, and the last.
    for (int i = 1; i <= 40; ++i) {
      now += 0.1;
      report.update(double(i));
    }
  }
  std::string text = terminal.read();
  // Output processing may add a carriage return before the line's end.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '\r');
  EXPECT_EQ(text.back(), '\n') << "the line ends with the work";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  const auto redraws = std::count(text.begin(), text.end(), '\r');
  EXPECT_GE(redraws, 10) << text;
  EXPECT_LE(redraws, 17) << text;
  EXPECT_EQ(text.find("\rexport [..............................]   2%  1/40 frames"), 0u)
      << "drawn at once: " << text;
  EXPECT_NE(text.find("\rexport [##############################] 100%  40/40 frames, 1.00x"),
            std::string::npos)
      << text;
}

TEST(ProgressOnATerminal, BlanksWhatAShorterRedrawLeavesBehind) {
  PseudoTerminal terminal;
  if (terminal.file() == nullptr) GTEST_SKIP() << "no pseudo-terminal";
  double now = 0.0;
  ProgressReport report(terminal.file(), {"export", 100.0, "frames", 10.0}, [&] { return now; });
  now = 2.0;
  report.update(1.0);  // with a time left
  now = 2.5;
  report.update(100.0);  // done: none
  report.finish();
  std::string text = terminal.read();
  const size_t second = text.rfind('\r', text.find("100%"));
  ASSERT_NE(second, std::string::npos) << text;
  const std::string first = text.substr(1, second - 1);
  std::string last = text.substr(second + 1);
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  EXPECT_GE(last.size(), first.size()) << "the redraw covers the last text:\n" << text;
}

}  // namespace
}  // namespace halvik
