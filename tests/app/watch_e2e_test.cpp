// The real player with --watch under a private Xvfb server, driven by real key presses: the
// transport keys move the clock as documented (the player reports each action with
// --verbose), F switches fullscreen and back, edits on disk are loaded, a broken edit is
// reported with its line and column, and Escape ends with code 0. Skips (never passes) when
// Xvfb or the X tools are missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "x_session.h"

namespace halvik {
namespace {

using namespace test;

// Generous because the sanitizer build loads and draws slowly.
constexpr auto kWindowTimeout = 120s;
constexpr auto kLineTimeout = 30s;
constexpr auto kExitTimeout = 60s;

// Three clips on the first track (at 0, 4 and 8 s) at 150 bpm in 4/4: a bar is 1.6 s.
std::string projectText(int red, int blue) {
  char text[1200];
  std::snprintf(text, sizeof text, R"(tempo: {bpm: 150, beatsPerBar: 4}
main:
  - FloatOperator: {label: samples, value: 0}
  - FloatOperator: {label: aspect, value: 1.3333334}
  - FloatOperator: {label: msLinear, value: 1}
  - FloatOperator: {label: quality, value: 0}
  - Layer2D: {label: first, inputs: [BitmapToRender: {inputs: [Canvas: {size: [8, 8], colour: [%d, 0, %d, 255]}]}]}
  - Layer2D: {label: second, inputs: [BitmapToRender: {inputs: [Canvas: {size: [8, 8], colour: [0, 90, 0, 255]}]}]}
tracks:
  - [{operator: first, start: 0, end: 4}, {operator: second, start: 4, end: 8}, {operator: first, start: 8, end: 12}]
settings: [samples, aspect, msLinear, quality]
)",
                red, blue);
  return text;
}

class WatchEndToEnd : public XSessionTest {
 protected:
  void SetUp() override {
#ifndef HALVIK_PLAYER_PATH
    GTEST_SKIP() << "the build does not say where the halvik player is";
#else
    startSession({"Xvfb", "xdotool", "xwininfo"});
    if (IsSkipped() || HasFatalFailure()) return;
    workDir_ =
        std::filesystem::temp_directory_path() / ("halvik-watch-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(workDir_);
    project_ = (workDir_ / "project.yaml").string();
    write(projectText(200, 0));
#endif
  }

  void TearDown() override {
    player_.kill();
    XSessionTest::TearDown();
    if (!workDir_.empty()) std::filesystem::remove_all(workDir_);
  }

  void write(const std::string& text) {
    std::ofstream(project_, std::ios::binary) << text;
  }

  void startPlayer() {
#ifdef HALVIK_PLAYER_PATH
    ASSERT_GE(errors_.write(), 0);
    // No soundtrack: the player says so and runs a silent clock for the demo's length.
    ASSERT_TRUE(
        player_.start({HALVIK_PLAYER_PATH, "--project", project_, "--watch", "--windowed", "--size",
                       "320x240", "--verbose", "--music", (workDir_ / "none.ogg").string()},
                      childEnvironment(display_), -1, -1, errors_.write()));
    errors_.closeWrite();
#endif
  }

  // Reads the player's standard error until a whole line after those already matched holds
  // the pattern; its first group (or the whole match), or nothing at the deadline.
  std::optional<std::string> waitForLine(const std::string& pattern,
                                         std::chrono::seconds timeout = kLineTimeout) {
    const std::regex wanted(pattern);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      std::smatch match;
      const auto from = stderr_.cbegin() + std::ptrdiff_t(consumed_);
      if (std::regex_search(from, stderr_.cend(), match, wanted)) {
        const size_t end = stderr_.find('\n', size_t(match[0].second - stderr_.cbegin()));
        if (end != std::string::npos) {
          consumed_ = end + 1;
          return match.size() > 1 && match[1].matched ? match[1].str() : match[0].str();
        }
      }
      if (Clock::now() > deadline) return std::nullopt;
      stderr_ += readFrom(errors_.read(), Clock::now() + 100ms, true);
    }
  }

  // The player's window, once it is visible.
  std::string waitForWindow() {
    const auto deadline = Clock::now() + kWindowTimeout;
    while (Clock::now() < deadline && player_.running()) {
      const auto ids = windowsNamed(true);
      if (!ids.empty()) return ids.front();
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

  // Presses a key and waits for the action's line; the line's first group, if any.
  std::optional<std::string> act(const std::string& window, const std::string& key,
                                 const std::string& expected) {
    pressKeys(window, {key});
    std::optional<std::string> found = waitForLine(expected);
    EXPECT_TRUE(found.has_value())
        << "after " << key << " no line matching '" << expected << "' in:\n"
        << stderr_;
    return found;
  }

  Size waitForSize(const std::string& window, int width, int height) {
    Size size;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      size = windowSize(window);
      if (size.width == width && size.height == height) break;
      std::this_thread::sleep_for(100ms);
    }
    return size;
  }

  std::filesystem::path workDir_;
  std::string project_;
  Child player_;
  PipeFds errors_;
  std::string stderr_;
  size_t consumed_ = 0;
};

TEST_F(WatchEndToEnd, KeysMoveTheClockEditsAreLoadedAndEscapeEnds) {
  ASSERT_NO_FATAL_FAILURE(startPlayer());
  ASSERT_TRUE(waitForLine("halvik: loaded .*project.yaml in", kWindowTimeout)) << stderr_;
  const std::string window = waitForWindow();
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << stderr_;

  // Paused, the clock stands still, so every later position is exact.
  const std::optional<std::string> paused =
      act(window, "space", R"(halvik: pause at (\d+\.\d+) s)");
  ASSERT_TRUE(paused.has_value());
  // The pause time is printed rounded to a millisecond, so one second on may print a
  // millisecond either side of the printed time plus one.
  const std::optional<std::string> stepped = act(window, "Right", R"(halvik: on: (\d+\.\d+) s)");
  ASSERT_TRUE(stepped.has_value());
  EXPECT_NEAR(std::stod(*stepped), std::stod(*paused) + 1.0, 0.0015);
  act(window, "Home", "halvik: start: 0.000 s");
  act(window, "shift+Right", "halvik: bar on: 1.600 s");
  act(window, "Next", "halvik: next clip: 4.000 s");
  act(window, "Prior", "halvik: previous clip: 0.000 s");
  act(window, "l", "halvik: loop from 0.000 s");
  act(window, "Right", "halvik: on: 1.000 s");
  // The end marked where the clock stands sends it back to the loop's start at once.
  act(window, "l", "halvik: loop 0.000 s to 1.000 s");
  act(window, "l", "halvik: loop cleared");
  act(window, "space", "halvik: resume at 0.000 s");

  pressKeys(window, {"f"});
  const Size fullscreen = waitForSize(window, 1280, 1024);
  EXPECT_EQ(fullscreen.width, 1280);
  EXPECT_EQ(fullscreen.height, 1024);
  pressKeys(window, {"f"});
  const Size windowed = waitForSize(window, 320, 240);
  EXPECT_EQ(windowed.width, 320);
  EXPECT_EQ(windowed.height, 240);

  write(projectText(0, 200));
  EXPECT_TRUE(waitForLine("halvik: loaded .*project.yaml in")) << stderr_;
  std::string broken = projectText(0, 90);
  broken.replace(broken.find("tracks:"), 7, "trakcs:");
  write(broken);
  EXPECT_TRUE(waitForLine(R"(project.yaml:\d+:\d+: )")) << stderr_;
  EXPECT_TRUE(waitForLine("the last good project plays on")) << stderr_;
  write(projectText(90, 90));
  EXPECT_TRUE(waitForLine("halvik: loaded .*project.yaml in")) << stderr_;

  pressKeys(window, {"Escape"});
  const std::optional<int> code = player_.waitFor(kExitTimeout);
  ASSERT_TRUE(code.has_value()) << "the player did not end after Escape";
  EXPECT_EQ(*code, 0) << stderr_;
}

}  // namespace
}  // namespace halvik
