// ChildProcess (see child_process.h).
#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/spawn_in_group.h"

namespace halvik {

ChildProcess::~ChildProcess() {
  end(5.0);
}

bool ChildProcess::start(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::string& outputFile, const std::string& errorFile,
                         std::string& error, int extraInput) {
  if (arguments.empty()) {
    error = "no program given";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // dup2 leaves the copy open across exec, whatever the original's close-on-exec flag.
  if (extraInput >= 0) posix_spawn_file_actions_adddup2(&actions, extraInput, kExtraInput);
  // File actions run in the order they were added, so the output and error files are already open
  // when the child changes folder: relative paths for them count from this process's folder, not
  // from directory.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const int result = spawnInOwnGroup(arguments, actions, pid_, true);
  posix_spawn_file_actions_destroy(&actions);
  // Kept apart from pid_, which poll() clears once the child is reaped; end() still needs the
  // session to sweep up what the child left running.
  session_ = result == 0 ? pid_ : -1;
  if (result != 0) {
    pid_ = -1;
    error = "cannot start " + arguments[0] + ": " + std::strerror(result);
    return false;
  }
  return true;
}

namespace {

// Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
int exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::optional<int> ChildProcess::poll() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended == 0) return std::nullopt;
  // The child is reaped and its number may be reused, so no later signal may go to it. The status
  // is therefore handed out once: the next poll() returns nothing. A failed waitpid gives -1.
  pid_ = -1;
  return ended < 0 ? -1 : exitStatus(status);
}

std::optional<int> ChildProcess::waitFor(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (pid_ > 0) {
    // Polling comes before the deadline check, so even zero seconds looks once. The 20 ms sleep
    // can overrun the deadline slightly.
    if (const std::optional<int> status = poll()) return status;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void ChildProcess::end(double graceSeconds) {
  if (pid_ > 0) {
    const pid_t group = pid_;
    kill(pid_, SIGTERM);
    if (!waitFor(graceSeconds)) {
      // The negative number addresses the whole process group, where the SIGTERM above went to the
      // child alone. The blocking wait that follows reaps the child.
      kill(-group, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }
  // What the child started and left behind (its jobs run in process groups of their own).
  endSession(std::exchange(session_, -1));
}

}  // namespace halvik
