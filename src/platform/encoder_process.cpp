#include "platform/encoder_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace halvik {

bool EncoderProcess::start(const std::vector<std::string>& arguments, std::string& error) {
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int result = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= size_t(written);
  }
  return true;
}

int EncoderProcess::finish() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int exitStatus = -1;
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

}  // namespace halvik
