// The number of workers the pools start: a cgroup's cpu.max text, a hand-given count, the
// rule that combines them with the affinity mask, and a process pinned to one CPU.
#include "core/worker_count.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/program_run.h"
#include "support/scoped_environment.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

TEST(CpusFromCpuMax, ReadsTheQuotaOverThePeriodRoundedUp) {
  const struct {
    const char* text;
    std::optional<int> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt},           // no limit
      {"200000 100000\n", 2},                   // two whole CPUs
      {"150000 100000\n", 2},                   // one and a half: the half still needs a worker
      {"50000 100000\n", 1},                    // half a CPU: one worker, never none
      {"100000 100000", 1},                     // no newline
      {"400000 50000\n", 8},                    // another period
      {"", std::nullopt},                       // an empty file
      {"100000\n", std::nullopt},               // the period missing
      {"abc 100000\n", std::nullopt},           // no number
      {"-100 100000\n", std::nullopt},          // negative
      {"100000 0\n", std::nullopt},             // a period of 0 would divide by zero
      {"99999999999999 1\n", kMaxWorkerCount},  // capped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cpusFromCpuMax(c.text), c.cpus) << '"' << c.text << '"';
  }
}

TEST(ParseWorkerCount, TakesOnlyAWholeCountInRange) {
  const struct {
    const char* text;
    std::optional<int> count;
  } cases[] = {
      {"1", 1},
      {"4", 4},
      {" 8 ", 8},
      {"256", 256},
      {"0", std::nullopt},
      {"-2", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"4x", std::nullopt},
      {"lots", std::nullopt},
      {"2.5", std::nullopt},
      {"257", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseWorkerCount(c.text), c.count) << '"' << c.text << '"';
  }
}

TEST(WorkerCountFrom, OverrideWinsElseTheMaskCappedByTheQuota) {
  const struct {
    const char* name;
    WorkerCountInputs in;
    int workers;
    bool rejected;
  } cases[] = {
      {"the mask alone", {15, std::nullopt, nullptr}, 15, false},
      {"a quota below the mask", {15, 2, nullptr}, 2, false},
      {"a quota above the mask", {2, 8, nullptr}, 2, false},
      {"the override above the mask", {2, 2, "6"}, 6, false},
      {"the override of one", {15, std::nullopt, "1"}, 1, false},
      {"a bad override is ignored", {4, std::nullopt, "many"}, 4, true},
      {"a zero override is ignored", {4, 3, "0"}, 3, true},
      {"an empty override is ignored", {4, std::nullopt, ""}, 4, true},
      {"an empty mask still gives one", {0, std::nullopt, nullptr}, 1, false},
  };
  for (const auto& c : cases) {
    const WorkerCount count = workerCountFrom(c.in);
    EXPECT_EQ(count.workers, c.workers) << c.name;
    EXPECT_EQ(count.overrideRejected, c.rejected) << c.name;
  }
}

// Run by PinnedToOneCpu in a child process; on its own it checks that the count lies within
// what this process may use and prints it for the parent.
TEST(AvailableWorkers, PrintsTheCount) {
  const int workers = availableWorkers();
  EXPECT_GE(workers, 1);
  if (std::getenv("HALVIK_THREADS") == nullptr) {
    EXPECT_LE(workers, affinityCpuCount());
  }
  std::printf("workers=%d\n", workers);
}

int childWorkers(const std::map<std::string, std::string>& environment, std::string* err) {
  const std::filesystem::path dir = test::makeScratchDirectory("halvik_worker_count");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const test::ProcessResult run = test::runProgram(
      {"taskset", "-c", "0", self, "--gtest_filter=AvailableWorkers.PrintsTheCount"}, environment,
      dir);
  std::filesystem::remove_all(dir);
  *err = run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const size_t at = run.out.find("workers=");
  if (at == std::string::npos) return -1;
  return std::atoi(run.out.c_str() + at + 8);
}

TEST(AvailableWorkers, PinnedToOneCpu) {
  std::string err;
  // A child under `taskset -c 0` (and no override, whatever this process was given).
  const test::ScopedEnvironment noOverride("HALVIK_THREADS", nullptr);
  EXPECT_EQ(childWorkers({}, &err), 1);
  EXPECT_EQ(childWorkers({{"HALVIK_THREADS", "3"}}, &err), 3);
  EXPECT_EQ(childWorkers({{"HALVIK_THREADS", "three"}}, &err), 1);
  EXPECT_NE(err.find("HALVIK_THREADS=\"three\" is not a thread count"), std::string::npos) << err;
}

}  // namespace
}  // namespace halvik
