// A private Xvfb server for end-to-end tests of the real player, and the helpers that drive
// it: starting programs with an argument vector, reading their output with a deadline, and
// the X tools (xdotool, xwininfo) that find, press keys in and measure windows. Tests using
// it skip (never pass) when a program they need is missing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/requirements.h"

extern char** environ;

namespace halvik::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kPlayerTitle[] = "tavok::halvik";

inline std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// The test's environment with `display`, without the dummy video driver ctest sets, and
// without the accessibility bus GTK would otherwise look for and warn about.
inline std::vector<std::string> childEnvironment(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("NO_AT_BRIDGE=1");
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// A child process we started; killed when still running at the end of the test.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill(); }

  // stdoutFd, stderrFd: where the child's standard output and error go (-1: inherited).
  // extraFd: kept open in the child under its own number (for Xvfb's -displayfd).
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             int stdoutFd = -1, int extraFd = -1, int stderrFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    // A dup2 onto itself clears close-on-exec, so the descriptor survives the exec.
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, extraFd);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
  }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }

  // The exit code, or nullopt when it still runs at the deadline.
  std::optional<int> waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    return exitCode_;
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

class PipeFds {
 public:
  PipeFds() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeFds() {
    closeRead();
    closeWrite();
  }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void closeWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  void closeRead() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Reads until end of file, `stopAtNewline` or the deadline.
inline std::string readFrom(int fd, Clock::time_point deadline, bool stopAtNewline = false) {
  std::string text;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    if (stopAtNewline && text.find('\n') != std::string::npos) break;
  }
  return text;
}

struct ToolResult {
  int exitCode = -1;
  std::string output;
};

// A test fixture with its own Xvfb server (1280x1024 unless asked for another size, 24 bits).
class XSessionTest : public testing::Test {
 protected:
  // Finds the programs (the test skips when one is missing, or fails in the test command,
  // which installs them all) and starts the server.
  void startSession(std::initializer_list<const char*> programs,
                    const std::string& screen = "1280x1024") {
    for (const char* program : programs) {
      const auto found = findProgram(program);
      HALVIK_REQUIRE_OR_SKIP(found.has_value(), std::string("the program ") + program);
      tools_[program] = *found;
    }
    startServer(screen);
  }

  void TearDown() override { server_.kill(); }

  void startServer(const std::string& screen = "1280x1024") {
    PipeFds displayPipe;
    ASSERT_GE(displayPipe.write(), 0);
    // -displayfd picks a free display number and writes it back once the server listens;
    // -noreset keeps it from restarting (and refusing connections) whenever its last client
    // leaves, which happens between the steps of a test.
    ASSERT_TRUE(server_.start({tools_["Xvfb"], "-displayfd", std::to_string(displayPipe.write()),
                               "-screen", "0", screen + "x24", "-nolisten", "tcp", "-noreset"},
                              childEnvironment(":0"), -1, displayPipe.write()));
    displayPipe.closeWrite();
    const std::string number = readFrom(displayPipe.read(), Clock::now() + 20s, true);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    display_ = ":" + std::to_string(std::stoi(number));
  }

  ToolResult tool(const std::string& name, std::vector<std::string> args,
                  std::chrono::milliseconds timeout = 10s) {
    args.insert(args.begin(), tools_[name]);
    PipeFds out;
    Child child;
    ToolResult result;
    if (!child.start(args, childEnvironment(display_), out.write())) return result;
    out.closeWrite();
    const auto deadline = Clock::now() + timeout;
    result.output = readFrom(out.read(), deadline);
    const auto code = child.waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - Clock::now(), Clock::duration(1s))));
    result.exitCode = code.value_or(-1);
    return result;
  }

  // The windows titled as the player's windows are.
  std::vector<std::string> windowsNamed(bool onlyVisible) {
    std::vector<std::string> args = {"search"};
    if (onlyVisible) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", std::string("^") + kPlayerTitle + "$"});
    std::stringstream lines(tool("xdotool", args).output);
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);) {
      if (!id.empty()) ids.push_back(id);
    }
    return ids;
  }

  struct Size {
    int width = 0;
    int height = 0;
  };

  Size windowSize(const std::string& id) {
    const std::string info = tool("xwininfo", {"-id", id}).output;
    std::smatch w, h;
    Size size;
    if (std::regex_search(info, w, std::regex(R"(Width:\s*(\d+))"))) size.width = std::stoi(w[1]);
    if (std::regex_search(info, h, std::regex(R"(Height:\s*(\d+))"))) size.height = std::stoi(h[1]);
    return size;
  }

  // Gives the window the keyboard, then presses the keys (xdotool's names) one by one.
  void pressKeys(const std::string& window, std::vector<std::string> keys) {
    std::vector<std::string> args = {"windowfocus", "--sync", window, "sleep", "0.2", "key"};
    args.insert(args.end(), keys.begin(), keys.end());
    EXPECT_EQ(tool("xdotool", args).exitCode, 0);
  }

  std::map<std::string, std::string> tools_;
  std::string display_;
  Child server_;
};

}  // namespace halvik::test
