/*
 * Runs an encoder as a child process, feeds it bytes through a pipe and gathers its error output
 * in a memory file. A run goes from start() through repeated write() calls, with inTrouble() as a
 * check in between, to finish() or stop(); messages() gives text only after that. The pipe end,
 * the process id and the SIGPIPE handler belong to one run, and finish() releases all three, also
 * when start() fails halfway.
 */
#include "platform/encoder_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/spawn_in_group.h"

namespace halvik {

EncoderProcess::~EncoderProcess() {
  finish();
  if (messages_ >= 0) close(messages_);
}

bool EncoderProcess::start(const std::vector<std::string>& arguments, std::string& error,
                           int secondInput, int output) {
  // An earlier run must end before the handler is saved below; otherwise SIG_IGN would be saved as
  // the previous handler and never undone.
  finish();
  if (arguments.empty()) {
    error = "export: no encoder program given";
    return false;
  }
  previousSigpipe_ = std::signal(SIGPIPE, SIG_IGN);
  sigpipeIgnored_ = true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("export: cannot make a pipe: ") + std::strerror(errno);
    finish();
    return false;
  }
  if (messages_ >= 0) close(messages_);
  // An anonymous file: nothing to clean up, and no pipe that could fill up unread.
  messages_ = memfd_create("encoder-messages", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  if (messages_ >= 0) posix_spawn_file_actions_adddup2(&actions, messages_, STDERR_FILENO);
  // dup2 leaves the copy open across exec, whatever the original's close-on-exec flag.
  if (secondInput >= 0) posix_spawn_file_actions_adddup2(&actions, secondInput, kSecondInput);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, kOutput);
  const int result = spawnInOwnGroup(arguments, actions, pid_);
  posix_spawn_file_actions_destroy(&actions);
  // With the read end still open here, a write after the encoder's death would not fail with
  // EPIPE.
  close(fds[0]);
  if (result != 0) {
    close(fds[1]);
    pid_ = -1;
    error = std::string("export: cannot start ") + arguments[0] + ": " + std::strerror(result) +
            (result == ENOENT ? " (install the " + arguments[0] + " package)" : "");
    finish();
    return false;
  }
  fd_ = fds[1];
  return true;
}

bool EncoderProcess::write(const uint8_t* data, size_t size) {
  if (fd_ < 0) return false;
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR && (stopFlag_ == nullptr || *stopFlag_ == 0)) continue;
      return false;
    }
    // A pipe may take only part of the data, so the rest is offered again.
    data += written;
    size -= size_t(written);
  }
  return true;
}

bool EncoderProcess::inTrouble() {
  struct stat st {};
  if (messages_ >= 0 && fstat(messages_, &st) == 0 && st.st_size > 0) return true;
  if (pid_ < 0) return true;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended != pid_) return false;
  pid_ = -1;
  // The process is reaped here, so finish() can no longer wait for it and returns this saved
  // status instead.
  endedStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

void EncoderProcess::stop() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  finish();
}

int EncoderProcess::finish() {
  // Closing comes before waiting: the encoder sees the end of its input only then, and both sides
  // could otherwise wait forever.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int exitStatus = endedStatus_;
  endedStatus_ = -1;
  if (pid_ >= 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (sigpipeIgnored_) {
    std::signal(SIGPIPE, previousSigpipe_);
    sigpipeIgnored_ = false;
  }
  return exitStatus;
}

std::string EncoderProcess::messages() {
  std::string text;
  if (messages_ < 0 || pid_ >= 0) return text;
  char buffer[4096];
  // The encoder's copy of the descriptor shares this file offset, which its writes left at the
  // end.
  lseek(messages_, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(messages_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(messages_);
  messages_ = -1;
  return text;
}

}  // namespace halvik
