// The player's side of the setup dialog (see gtk_setup_dialog.h): finds the dialog program
// among the programs' module folders, starts it with a socket for the conversation and a
// pipe for its output, and answers its requests until it says how the dialog ended.
#include "platform/gtk_setup_dialog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "platform/data_folders.h"
#include "platform/setup_channel.h"

extern char** environ;

namespace halvik {

namespace {

using Clock = std::chrono::steady_clock;

// What the dialog program may write before anyone reads it is kept up to this much.
constexpr size_t kMaxErrorOutput = 16 * 1024;
// After "done" the program only takes its window down: it gets this long to end.
constexpr auto kEndTimeout = std::chrono::seconds(5);
// The number the dialog program finds its end of the conversation under.
constexpr int kChannelFd = 3;

// A descriptor closed when it goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  void reset(int fd) {
    reset();
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A copy of fd above the numbers the child's file actions set up, so that none of them
// needs a descriptor already under its own number (close-on-exec kept in the player).
int highCopy(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return copy;
}

std::string findSetupProgram(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const std::string& folder : folders) {
    const fs::path path = fs::path(folder) / kSetupProgramFile;
    if (fs::is_regular_file(path, ignored) && access(path.c_str(), X_OK) == 0) {
      return path.string();
    }
  }
  return {};
}

// The program's output as lines, without empty ones.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// The dialog program, running, and what it has written so far.
class SetupProgram {
 public:
  ~SetupProgram() { end(); }

  bool start(const std::string& path, std::string& problem) {
    int sockets[2];
    int errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
      problem = std::string("the setup dialog could not start (") + std::strerror(errno) + ")";
      return false;
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
      close(sockets[0]);
      close(sockets[1]);
      problem = std::string("the setup dialog could not start (") + std::strerror(errno) + ")";
      return false;
    }
    channelFd_.reset(highCopy(sockets[0]));
    OwnedFd theirChannel(highCopy(sockets[1]));
    errors_.reset(highCopy(errors[0]));
    OwnedFd theirErrors(highCopy(errors[1]));
    if (channelFd_.get() < 0 || theirChannel.get() < 0 || errors_.get() < 0 ||
        theirErrors.get() < 0) {
      problem = "the setup dialog could not start (no file descriptors left)";
      return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirErrors.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, theirErrors.get(), 2);
    posix_spawn_file_actions_adddup2(&actions, theirChannel.get(), kChannelFd);
    std::vector<char*> argv = {const_cast<char*>(path.c_str()), nullptr};
    const int failed = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = -1;
      problem = std::string("the setup dialog could not start (") + std::strerror(failed) + ")";
      return false;
    }
    return true;
  }

  int channelFd() const { return channelFd_.get(); }
  // Takes the channel's descriptor into a SetupChannel, which closes it.
  int releaseChannel() { return channelFd_.release(); }
  bool errorsOpen() const { return errors_.get() >= 0; }
  int errorFd() const { return errors_.get(); }
  const std::string& errorOutput() const { return errorOutput_; }

  // Reads what the program wrote (one read); closes the pipe at its end.
  void readErrors() {
    char chunk[4096];
    const ssize_t got = read(errors_.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      errors_.reset();
      return;
    }
    if (errorOutput_.size() < kMaxErrorOutput) {
      errorOutput_.append(chunk, std::min(size_t(got), kMaxErrorOutput - errorOutput_.size()));
    }
  }

  // Waits for the program's end (reading its output meanwhile) for at most `timeout`, then
  // ends it; its exit status, 128 + the signal when a signal ended it. The end of the process
  // counts, not the end of its output: a helper it started (a session bus, say) may keep
  // that open.
  int wait(Clock::duration timeout) {
    const auto giveUp = Clock::now() + timeout;
    int status = 0;
    while (pid_ > 0) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) break;
      if (Clock::now() >= giveUp) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      pollfd fd{errors_.get(), POLLIN, 0};
      if (!errorsOpen()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else if (poll(&fd, 1, 5) > 0) {
        readErrors();
      }
    }
    pid_ = -1;
    // What it wrote before it ended, without waiting for anyone else.
    for (pollfd fd{errors_.get(), POLLIN, 0}; errorsOpen() && poll(&fd, 1, 0) > 0;) readErrors();
    errors_.reset();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
  }

  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait(std::chrono::seconds(1));
  }

 private:
  pid_t pid_ = -1;
  OwnedFd channelFd_;
  OwnedFd errors_;
  std::string errorOutput_;
};

}  // namespace

std::string setupStartProblem(const std::string& errorOutput, int exitStatus) {
  const std::vector<std::string> lines = linesOf(errorOutput);
  if (lines.empty()) {
    return "the setup dialog could not start (it ended with status " + std::to_string(exitStatus) +
           ")";
  }
  // "PATH: error while loading shared libraries: libgtk-3.so.0: cannot open ...": the path
  // says nothing a user can act on; the library does.
  std::string reason = lines.front();
  static constexpr const char* kLoaderSays[] = {"error while loading shared libraries: ",
                                                "symbol lookup error: "};
  for (const char* says : kLoaderSays) {
    const size_t at = reason.find(says);
    if (at == std::string::npos) continue;
    reason.erase(0, says == kLoaderSays[0] ? at + std::strlen(says) : at);
    return "the setup dialog needs GTK 3, which could not be loaded (" + reason + ")";
  }
  return "the setup dialog could not start (" + reason + ")";
}

SetupResult runGtkSetupDialog(SetupDialogHandler& handler, const BannerPainter& banner,
                              const std::vector<std::string>& folders, bool verbose,
                              std::string& problem) {
  const std::string path = findSetupProgram(folders);
  if (path.empty()) {
    problem = std::string("the setup dialog's program ") + kSetupProgramFile +
              " is not installed beside the player";
    return SetupResult::NoToolkit;
  }
  SetupProgram program;
  if (!program.start(path, problem)) return SetupResult::NoToolkit;
  SetupChannel channel(program.releaseChannel());

  bool greeted = false;
  std::optional<SetupResult> outcome;
  bool talking = true;
  while (talking && !outcome) {
    pollfd fds[2] = {{channel.fd(), POLLIN, 0}, {program.errorFd(), POLLIN, 0}};
    const nfds_t count = program.errorsOpen() ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) program.readErrors();
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    if (!channel.fill()) talking = false;
    while (auto line = channel.takeLine()) {
      if (!greeted) {
        greeted = *line == kSetupHelloLine;
        if (!greeted) talking = false;
      } else if ((outcome = setupOutcome(*line))) {
        break;
      } else if (!answerSetupRequest(channel, *line, handler, banner)) {
        talking = false;
      }
      if (!talking) break;
    }
  }
  const int status = program.wait(kEndTimeout);
  if (verbose) {
    for (const std::string& line : linesOf(program.errorOutput())) {
      std::fprintf(stderr, "halvik: setup dialog: %s\n", line.c_str());
    }
  }
  if (outcome) return *outcome;
  if (!greeted) {
    problem = setupStartProblem(program.errorOutput(), status);
  } else {
    const std::vector<std::string> lines = linesOf(program.errorOutput());
    problem = "the setup dialog ended unexpectedly (" +
              (lines.empty() ? "status " + std::to_string(status) : lines.front()) + ")";
  }
  return SetupResult::NoToolkit;
}

SetupResult runGtkSetupDialog(SetupDialogHandler& handler, const BannerPainter& banner,
                              bool verbose, std::string& problem) {
  return runGtkSetupDialog(handler, banner, moduleFolders(executableDirectory()), verbose, problem);
}

}  // namespace halvik
