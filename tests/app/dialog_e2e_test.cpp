// The real halvik player under a private Xvfb server: the setup dialog appears by its title,
// Escape leaves with code 0 before any render window exists, and a windowed start opens the
// render window at the size picked in the dialog. Driven with xdotool, measured with
// xwininfo. Skips (never passes) when those programs are missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "x_session.h"

namespace halvik {
namespace {

using namespace test;

// Generous because the sanitizer build loads the project slowly.
constexpr auto kDialogTimeout = 30s;
constexpr auto kWindowTimeout = 120s;
constexpr auto kExitTimeout = 60s;
// The dialog's size in dialog units; clicks are placed in those units.
constexpr double kDialogUnitsWide = 306.0;
constexpr double kDialogUnitsHigh = 89.0;

class DialogEndToEnd : public XSessionTest {
 protected:
  void SetUp() override {
#ifndef HALVIK_PLAYER_PATH
    GTEST_SKIP() << "the build does not say where the halvik player is";
#else
    player_ = HALVIK_PLAYER_PATH;
    startSession({"Xvfb", "xdotool", "xwininfo", "ffmpeg"});
    if (IsSkipped() || HasFatalFailure()) return;
    workDir_ =
        std::filesystem::temp_directory_path() / ("halvik-dialog-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(workDir_);
#endif
  }

  void TearDown() override {
    player_process_.kill();
    XSessionTest::TearDown();
    if (!workDir_.empty()) std::filesystem::remove_all(workDir_);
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
    pressKeys(window, {"Escape"});
  }

  std::string player_;
  std::filesystem::path workDir_;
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
  ASSERT_FALSE(dialog.empty()) << "no window titled " << kPlayerTitle << " appeared";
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
  ASSERT_FALSE(dialog.empty()) << "no window titled " << kPlayerTitle << " appeared";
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
