// ChildProcess: a program run in the background while this process watches it (GNU parallel
// driving a render farm, say). It is started with an argument vector (posix_spawnp, never a
// shell) in a folder of the caller's choosing, reads nothing (standard input is /dev/null),
// and writes its standard output and error to files. It leads a session of its own (without
// a terminal), so a Ctrl-C in the terminal reaches only this process, which decides what to
// pass on, and every process the child starts (GNU parallel's jobs, the ssh connections and
// players under them, each in a process group of its own) can be found and ended with it.
//
// A child still running when its ChildProcess goes is ended (SIGTERM, then SIGKILL) and
// waited for, and whatever is left of its session is killed, so nothing it started outlives
// an early return.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace halvik {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The file descriptor on which the child finds the extra input it may be handed.
  static constexpr int kExtraInput = 3;

  // Starts arguments[0] (a path, or a name looked up on PATH) in directory. extraInput (when
  // not -1) is an open file the child gets as its kExtraInput, to read from its current
  // offset. On failure error says why, naming the program.
  bool start(const std::vector<std::string>& arguments, const std::string& directory,
             const std::string& outputFile, const std::string& errorFile, std::string& error,
             int extraInput = -1);
  // The exit status once the child has ended, without waiting: 128 + the signal when a
  // signal ended it; nothing while it runs.
  std::optional<int> poll();
  // Waits at most `seconds` for the end; the exit status as poll() gives it.
  std::optional<int> waitFor(double seconds);
  // Sends a signal to the child (not to its process group).
  void signal(int number);
  // Ends the child: SIGTERM, then SIGKILL to its process group after `graceSeconds`; then
  // every process left in its session is killed (also when the child had ended by itself).
  void end(double graceSeconds);
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  pid_t session_ = -1;  // the session the child leads, until it has been swept
};

}  // namespace halvik
