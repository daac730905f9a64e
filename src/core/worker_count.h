#pragma once
// How many threads a pool of workers should have: the CPUs this process may run on (its
// affinity mask, as taskset and container runtimes set it), capped by the cgroup's CPU quota
// where one is set, unless HALVIK_THREADS names a number. The bitmap pool, the synthesizer
// and the farm's slots all size themselves here, so a process pinned to two cores starts two
// workers, not one per core of the machine.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace halvik {

// The most workers any pool starts, whatever the machine or the override says.
inline constexpr int kMaxWorkerCount = 256;

// The CPUs a cgroup v2 `cpu.max` text ("QUOTA PERIOD", or "max PERIOD" for none) allows:
// the quota over the period rounded up (1.5 CPUs give 2 workers), at least 1. nullopt when
// the text sets no limit or cannot be read as one.
inline std::optional<int> cpusFromCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quotaText = text.substr(0, space), periodText = text.substr(space + 1);
  if (quotaText == "max") return std::nullopt;
  long long quota = 0, period = 0;
  const auto parse = [](std::string_view part, long long& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() && value > 0;
  };
  if (!parse(quotaText, quota) || !parse(periodText, period)) return std::nullopt;
  const long long cpus = (quota + period - 1) / period;
  return int(std::clamp<long long>(cpus, 1, kMaxWorkerCount));
}

// A thread count given by hand (HALVIK_THREADS): a whole number from 1 to kMaxWorkerCount,
// surrounding blanks allowed; nullopt for anything else ("", "0", "-2", "4x", "lots").
inline std::optional<int> parseWorkerCount(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxWorkerCount) return std::nullopt;
  return value;
}

// What the count is made of, so that the rule can be tested without the machine.
struct WorkerCountInputs {
  int affinityCpus = 1;            // CPUs in the affinity mask (>= 1)
  std::optional<int> quotaCpus;    // the tightest cgroup quota, if any
  const char* override = nullptr;  // HALVIK_THREADS, if set
};

struct WorkerCount {
  int workers = 1;
  bool overrideRejected = false;  // HALVIK_THREADS was set but is no thread count
};

inline WorkerCount workerCountFrom(const WorkerCountInputs& in) {
  WorkerCount result;
  if (in.override != nullptr) {
    if (const std::optional<int> requested = parseWorkerCount(in.override)) {
      result.workers = *requested;
      return result;
    }
    result.overrideRejected = true;
  }
  int cpus = std::max(1, in.affinityCpus);
  if (in.quotaCpus) cpus = std::min(cpus, *in.quotaCpus);
  result.workers = std::clamp(cpus, 1, kMaxWorkerCount);
  return result;
}

// The CPUs in this process's affinity mask; the machine's count where the mask is unknown.
inline int affinityCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The tightest cgroup v2 CPU quota on the way from this process's cgroup up to the root of
// the hierarchy (a container's quota may sit on a parent); nullopt where none is set.
inline std::optional<int> cgroupCpuQuota() {
  std::string path;
  {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    while (std::getline(self, line)) {
      if (line.rfind("0::", 0) == 0) path = line.substr(3);
    }
  }
  std::optional<int> tightest;
  const auto consider = [&](const std::string& dir) {
    std::ifstream file("/sys/fs/cgroup" + dir + "/cpu.max");
    if (!file) return;
    std::stringstream text;
    text << file.rdbuf();
    if (const std::optional<int> cpus = cpusFromCpuMax(text.str())) {
      tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
    }
  };
  while (!path.empty() && path != "/" && path.find("..") == std::string::npos) {
    consider(path);
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) break;
    path.erase(slash);
  }
  consider("");
  return tightest;
}

// The number of workers a pool should start: HALVIK_THREADS when it holds a thread count,
// else the affinity mask's CPUs capped by the cgroup quota. A HALVIK_THREADS that is no
// count is named once on stderr and otherwise ignored.
inline int availableWorkers() {
  WorkerCountInputs in;
  in.affinityCpus = affinityCpuCount();
  in.quotaCpus = cgroupCpuQuota();
  in.override = std::getenv("HALVIK_THREADS");
  const WorkerCount count = workerCountFrom(in);
  static std::atomic<bool> warned{false};
  if (count.overrideRejected && !warned.exchange(true)) {
    std::fprintf(stderr,
                 "halvik: HALVIK_THREADS=\"%s\" is not a thread count from 1 to %d; using %d\n",
                 in.override, kMaxWorkerCount, count.workers);
  }
  return count.workers;
}

}  // namespace halvik
