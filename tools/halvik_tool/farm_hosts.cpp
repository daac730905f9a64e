// The farm's player and hosts (see farm_parts.h): which player runs, which hosts the file
// names and how many slots they promise, and which of them answer.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/worker_count.h"
#include "halvik_tool/farm_parts.h"
#include "platform/child_process.h"

namespace halvik::tool::farm {

namespace {

// The error_code overload makes a missing or unreadable path answer false instead of throwing. The
// file type is tested too, because folders usually carry the execute bit and would pass access()
// alone.
bool isExecutableFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) && access(path.c_str(), X_OK) == 0;
}

// Splits at white space and knows no quoting: "ssh -p 2222 build1" gives four words, and a quote
// mark stays part of its word.
std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

// Tries the requested program, then the folder of the running tool, then PATH. A requested program
// that cannot be run is an error and never falls back to another, so a mistyped --player does not
// render with the wrong one.
std::optional<fs::path> findPlayer(const std::string& requested, std::string& error) {
  std::error_code ignored;
  if (!requested.empty()) {
    if (isExecutableFile(requested)) return fs::absolute(requested, ignored);
    error = "farm: --player " + requested + ": no such program";
    return std::nullopt;
  }
  // The link names the running executable itself, so this works however the tool was started.
  const fs::path beside = fs::read_symlink("/proc/self/exe", ignored).parent_path() / kPlayerName;
  if (isExecutableFile(beside)) return beside;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      // An empty entry in PATH means the current folder, as in the shell.
      const fs::path candidate = fs::path(folder.empty() ? "." : folder) / kPlayerName;
      if (isExecutableFile(candidate)) return fs::absolute(candidate, ignored);
    }
  }
  error = "farm: no player: no halvik beside halvik-tool or on PATH (give --player FILE)";
  return std::nullopt;
}

// No file name gives an empty list, which stands for this machine alone. A file that names no host
// is an error instead, so the farm does not quietly run here when other hosts were meant.
std::optional<std::vector<HostLine>> readHosts(const std::string& hostsFile, std::string& error) {
  std::vector<HostLine> hosts;
  if (hostsFile.empty()) return hosts;
  std::ifstream in(hostsFile);
  if (!in) {
    error = "farm: --hosts " + hostsFile + ": cannot read the file";
    return std::nullopt;
  }
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    HostLine host;
    host.text = line;
    int prefix = 0, used = 0;
    size_t loginAt = start;
    // %n stores how many characters were read, and is reached only if the slash matched.
    // "8/build1" gives prefix 8 and used 2, so the login starts at "build1". "4node" also scans a
    // number, but used stays 0 and the whole word remains the login.
    if (std::sscanf(line.c_str() + start, "%d/%n", &prefix, &used) == 1 && used > 0) {
      // A promise of 0 slots is raised to 1. Without a prefix, slots keeps its default and
      // countSlots fills in a number.
      host.slots = std::max(1, prefix);
      loginAt += size_t(used);
    }
    // The carriage return is dropped for files with Windows line ends. For a line of just "8/" the
    // login would start after end, hence the test below that makes it empty.
    const size_t end = line.find_last_not_of(" \t\r");
    host.login = loginAt <= end ? line.substr(loginAt, end + 1 - loginAt) : "";
    hosts.push_back(host);
  }
  if (hosts.empty()) {
    error = "farm: --hosts " + hostsFile + ": no host in the file";
    return std::nullopt;
  }
  return hosts;
}

int countSlots(const std::vector<HostLine>& hosts, int jobs) {
  const int perHost = jobs > 0 ? jobs : availableWorkers();
  if (hosts.empty()) return perHost;
  int slots = 0;
  // --jobs overrules the numbers in the file, and a host without one counts as many slots as this
  // machine has workers. With 4 workers here, "8/a" and "b" make 12 slots; with --jobs 3 they make
  // 6.
  for (const HostLine& host : hosts) slots += jobs == 0 && host.slots > 0 ? host.slots : perHost;
  return std::max(1, slots);
}

std::string hostName(const std::string& login) {
  if (login == ":" || login.empty()) return "this machine";
  // The host is the last word of an ssh command. Without a space, find_last_of gives npos, and
  // adding 1 wraps to 0, which keeps the whole login.
  std::string name = login.substr(login.find_last_of(' ') + 1);
  const size_t slash = name.find('/');
  // The part before the slash is cut only if it is all digits: "4/build1" becomes "build1".
  if (slash != std::string::npos && name.find_first_not_of("0123456789") == slash) {
    name = name.substr(slash + 1);
  }
  return name == ":" ? "this machine" : name;
}

// Starts all probes first, then collects them, then reports in the order of the file. The hosts
// kept stay in that order.
std::vector<HostLine> answeringHosts(const std::vector<HostLine>& hosts, double seconds,
                                     const fs::path& folder, std::ostream& err) {
  // Every remote host is asked to run `true` at once; a host that accepts the connection and
  // then says nothing would otherwise hold its chunks (and the farm) forever.
  struct Probe {
    // Points into the caller's list and serves as the key below, so two equal lines in the file
    // are still told apart.
    const HostLine* host;
    std::unique_ptr<ChildProcess> process;
    fs::path log;
    // Stays empty if the host did not answer in time.
    std::optional<int> status;
  };
  std::vector<Probe> probes;
  std::vector<HostLine> kept;
  for (const HostLine& host : hosts) {
    if (host.local()) continue;
    std::vector<std::string> words = wordsOf(host.login);
    // A bare host is reached as GNU parallel reaches it: with ssh.
    if (words.size() == 1) words.insert(words.begin(), {"ssh", "-o", "BatchMode=yes"});
    // Also added to a login that is its own ssh command, which is otherwise run as written.
    // BatchMode makes ssh fail rather than wait for a password.
    words.push_back("true");
    Probe probe{&host, std::make_unique<ChildProcess>(),
                folder / ("probe-" + std::to_string(probes.size() + 1) + ".log"), std::nullopt};
    std::string error;
    if (!probe.process->start(words, folder.string(), probe.log.string(), probe.log.string(),
                              error)) {
      err << "farm: host " << hostName(host.login) << ": " << error
          << "; left out, its chunks run on the other hosts\n";
      // No probe is stored, which is how the last loop knows that this host was already reported.
      continue;
    }
    probes.push_back(std::move(probe));
  }
  // One deadline for all hosts: three silent ones cost 20 s together at the default, not 60.
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (Probe& probe : probes) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    // The time left may have run out on an earlier host, so it is kept from going negative.
    probe.status = probe.process->waitFor(std::max(0.0, left));
    if (!probe.status) probe.process->end(0.5);
  }
  for (const HostLine& host : hosts) {
    const auto probe =
        std::find_if(probes.begin(), probes.end(), [&](const Probe& p) { return p.host == &host; });
    // Local lines are kept without a probe; the others need one that ended with exit code 0.
    if (host.local() || (probe != probes.end() && probe->status == 0)) {
      kept.push_back(host);
      continue;
    }
    if (probe == probes.end()) continue;  // said above: it could not be started
    err << "farm: host " << hostName(host.login);
    if (!probe->status) {
      err << " does not answer within " << formatted("%g", seconds) << " s";
    } else {
      const std::string said = lastLine(readText(probe->log));
      err << ": cannot run a command there (exit code " << *probe->status
          << (said.empty() ? "" : ": " + said) << ")";
    }
    err << "; left out, its chunks run on the other hosts\n";
  }
  return kept;
}

}  // namespace halvik::tool::farm
