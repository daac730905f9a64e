// The real halvik player under a private Xvfb server: the setup dialog appears by its title,
// Escape leaves with code 0 before any render window exists, and a windowed start opens the
// render window at the size picked in the dialog. Driven with xdotool, measured with
// xwininfo. Skips (never passes) when those programs are missing.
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
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"

extern char** environ;

namespace halvik {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kTitle[] = "tavok::halvik";
// Generous because the sanitizer build loads the project slowly.
constexpr auto kDialogTimeout = 30s;
constexpr auto kWindowTimeout = 120s;
constexpr auto kExitTimeout = 60s;
// The dialog's size in dialog units; clicks are placed in those units.
constexpr double kDialogUnitsWide = 306.0;
constexpr double kDialogUnitsHigh = 89.0;

std::optional<std::string> findProgram(const std::string& name) {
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
std::vector<std::string> childEnvironment(const std::string& display) {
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

  // stdoutFd: where the child's standard output goes (-1: inherited). extraFd: kept open in
  // the child under its own number (for Xvfb's -displayfd).
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             int stdoutFd = -1, int extraFd = -1) {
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
std::string readFrom(int fd, Clock::time_point deadline, bool stopAtNewline = false) {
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

class DialogEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
#ifndef HALVIK_PLAYER_PATH
    GTEST_SKIP() << "the build does not say where the halvik player is";
#else
    player_ = HALVIK_PLAYER_PATH;
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "ffmpeg"}) {
      const auto found = findProgram(tool);
      if (!found) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh adds it)";
      tools_[tool] = *found;
    }
    startServer();
    workDir_ =
        std::filesystem::temp_directory_path() / ("halvik-dialog-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(workDir_);
#endif
  }

  void TearDown() override {
    player_process_.kill();
    server_.kill();
    if (!workDir_.empty()) std::filesystem::remove_all(workDir_);
  }

  void startServer() {
    PipeFds displayPipe;
    ASSERT_GE(displayPipe.write(), 0);
    // -displayfd picks a free display number and writes it back once the server listens;
    // -noreset keeps it from restarting (and refusing connections) whenever its last client
    // leaves, which happens between the steps below.
    ASSERT_TRUE(server_.start({tools_["Xvfb"], "-displayfd", std::to_string(displayPipe.write()),
                               "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                              childEnvironment(":0"), -1, displayPipe.write()));
    displayPipe.closeWrite();
    const std::string number = readFrom(displayPipe.read(), Clock::now() + 20s, true);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    display_ = ":" + std::to_string(std::stoi(number));
  }

  // A silent soundtrack of a minute under the name the player looks for, so the render
  // window stays up until Escape however short the demo's own timeline is.
  void makeSoundtrack() {
    const ToolResult r =
        tool("ffmpeg",
             {"-loglevel", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "60",
              "-c:a", "libvorbis", (workDir_ / "xv-halvik.ogg").string()},
             30s);
    ASSERT_EQ(r.exitCode, 0) << "ffmpeg could not write the soundtrack";
  }

  void startPlayer() {
    ASSERT_TRUE(std::filesystem::exists(player_)) << player_;
    const std::string command = "cd '" + workDir_.string() + "' && exec '" + player_ + "'";
    ASSERT_TRUE(player_process_.start({"/bin/sh", "-c", command}, childEnvironment(display_)));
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

  std::vector<std::string> windowsNamed(bool onlyVisible) {
    std::vector<std::string> args = {"search"};
    if (onlyVisible) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", std::string("^") + kTitle + "$"});
    std::stringstream lines(tool("xdotool", args).output);
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);) {
      if (!id.empty()) ids.push_back(id);
    }
    return ids;
  }

  // A visible window with the title other than `except`, waiting up to `timeout`.
  std::string waitForWindow(std::chrono::seconds timeout, const std::string& except = "") {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && player_process_.running()) {
      for (const auto& id : windowsNamed(true)) {
        if (id != except) return id;
      }
      std::this_thread::sleep_for(100ms);
    }
    return "";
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

  // Clicks at a point given in the dialog's own units.
  void clickAt(const std::string& dialog, Size dialogSize, double unitX, double unitY,
               int extraPixelsY = 0) {
    const int x = int(unitX * dialogSize.width / kDialogUnitsWide + 0.5);
    const int y = int(unitY * dialogSize.height / kDialogUnitsHigh + 0.5) + extraPixelsY;
    const ToolResult r = tool("xdotool", {"mousemove", "--window", dialog, std::to_string(x),
                                          std::to_string(y), "click", "1", "sleep", "0.3"});
    EXPECT_EQ(r.exitCode, 0) << "click at " << x << ", " << y;
  }

  void pressEscapeIn(const std::string& window) {
    const ToolResult r =
        tool("xdotool", {"windowfocus", "--sync", window, "sleep", "0.2", "key", "Escape"});
    EXPECT_EQ(r.exitCode, 0);
  }

  std::string player_;
  std::map<std::string, std::string> tools_;
  std::filesystem::path workDir_;
  std::string display_;
  Child server_;
  Child player_process_;
};

struct LeaveCase {
  const char* name;
  bool escape;  // false: the "exit" button
};

const LeaveCase kLeaveCases[] = {{"Escape", true}, {"ExitButton", false}};

class DialogLeave : public DialogEndToEnd, public testing::WithParamInterface<LeaveCase> {};

TEST_P(DialogLeave, EndsWithCodeZeroBeforeAnyRenderWindow) {
  ASSERT_NO_FATAL_FAILURE(startPlayer());
  const std::string dialog = waitForWindow(kDialogTimeout);
  ASSERT_FALSE(dialog.empty()) << "no window titled " << kTitle << " appeared";
  if (GetParam().escape) {
    pressEscapeIn(dialog);
  } else {
    clickAt(dialog, windowSize(dialog), 263, 76);
  }

  const auto deadline = Clock::now() + kExitTimeout;
  std::optional<int> code;
  while (!(code = player_process_.waitFor(0ms)) && Clock::now() < deadline) {
    for (const auto& id : windowsNamed(false)) {
      EXPECT_EQ(id, dialog) << "a second window appeared after leaving the dialog";
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(code.has_value()) << "the player did not end";
  EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogLeave, testing::ValuesIn(kLeaveCases), test::CaseName());

TEST_F(DialogEndToEnd, WindowedStartOpensTheRenderWindowAtTheChosenSize) {
  ASSERT_NO_FATAL_FAILURE(makeSoundtrack());
  ASSERT_NO_FATAL_FAILURE(startPlayer());
  const std::string dialog = waitForWindow(kDialogTimeout);
  ASSERT_FALSE(dialog.empty()) << "no window titled " << kTitle << " appeared";
  const Size dialogSize = windowSize(dialog);
  ASSERT_GT(dialogSize.width, 0);

  clickAt(dialog, dialogSize, 14, 81);  // FullScreen off: the windowed sizes
  // The list scrolls to keep 1024x768 in view; Home then goes to its first size, 640x480.
  clickAt(dialog, dialogSize, 22, 29, 8);
  EXPECT_EQ(tool("xdotool", {"key", "Home", "sleep", "0.3"}).exitCode, 0);
  clickAt(dialog, dialogSize, 263, 60);  // start

  const std::string render = waitForWindow(kWindowTimeout, dialog);
  ASSERT_FALSE(render.empty()) << "no render window appeared after start";
  const Size size = windowSize(render);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 480);

  pressEscapeIn(render);
  const std::optional<int> code = player_process_.waitFor(kExitTimeout);
  ASSERT_TRUE(code.has_value()) << "the player did not end after Escape";
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace halvik
