// Fullscreen always starts: the real player under an Xvfb server whose only mode is smaller
// than the size asked for (1280x720 against 1024x768) covers the display, draws the demo as
// large as it fits with its proportions (bars left and right) and says so in one line; Escape
// still ends it with code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/png_file.h"
#include "x_session.h"

namespace halvik {
namespace {

using namespace test;

constexpr auto kWindowTimeout = 120s;
constexpr auto kExitTimeout = 60s;

class FullscreenEndToEnd : public XSessionTest {
 protected:
  void SetUp() override {
#ifndef HALVIK_PLAYER_PATH
    GTEST_SKIP() << "the build does not say where the halvik player is";
#else
    startSession({"Xvfb", "xdotool", "xwininfo", "ffmpeg"}, "1280x720");
    if (IsSkipped() || HasFatalFailure()) return;
    workDir_ = std::filesystem::temp_directory_path() /
               ("halvik-fullscreen-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(workDir_);
#endif
  }
  void TearDown() override {
    player_.kill();
    XSessionTest::TearDown();
    if (!workDir_.empty()) std::filesystem::remove_all(workDir_);
  }

  std::filesystem::path workDir_;
  Child player_;
};

TEST_F(FullscreenEndToEnd, NoModeNearTheSizeCoversTheDisplayWithTheProportionsKept) {
#ifdef HALVIK_PLAYER_PATH
  PipeFds errors;
  ASSERT_TRUE(player_.start({HALVIK_PLAYER_PATH, "--fullscreen", "--size", "1024x768"},
                            childEnvironment(display_), -1, -1, errors.write()));
  errors.closeWrite();
  std::string window;
  for (const auto deadline = Clock::now() + kWindowTimeout;
       window.empty() && Clock::now() < deadline && player_.running();) {
    const std::vector<std::string> ids = windowsNamed(true);
    if (!ids.empty()) window = ids.front();
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no render window appeared: "
                               << readFrom(errors.read(), Clock::now() + 1s);
  const Size size = windowSize(window);
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 720);

  // 1024x768 in 1280x720 is 960x720 at x = 160: black bars of 160 pixels either side. The
  // demo opens dark: the screen is looked at until the picture between the bars is lit.
  const std::string shot = (workDir_ / "screen.png").string();
  Png image;
  auto brightness = [&](int x, int y) {
    const uint8_t* c = image.at(x, y);
    return c[0] + c[1] + c[2];
  };
  int lit = 0;
  for (const auto deadline = Clock::now() + 60s; lit <= 60 && Clock::now() < deadline;) {
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(tool("ffmpeg",
                   {"-v", "error", "-y", "-f", "x11grab", "-video_size", "1280x720", "-i", display_,
                    "-frames:v", "1", shot},
                   30s)
                  .exitCode,
              0);
    image = readPng(shot);
    ASSERT_EQ(image.width, 1280);
    ASSERT_EQ(image.height, 720);
    lit = 0;
    for (int x = 160; x < 1120; x += 8) lit += brightness(x, 360) > 0 ? 1 : 0;
  }
  EXPECT_GT(lit, 60) << "the picture between the bars stayed dark";
  for (const int x : {0, 80, 159, 1120, 1200, 1279}) {
    for (const int y : {0, 360, 719}) EXPECT_EQ(brightness(x, y), 0) << x << ", " << y;
  }

  pressKeys(window, {"Escape"});
  const std::optional<int> code = player_.waitFor(kExitTimeout);
  ASSERT_TRUE(code.has_value()) << "the player did not end after Escape";
  EXPECT_EQ(*code, 0);
  const std::string said = readFrom(errors.read(), Clock::now() + 2s);
  EXPECT_EQ(said,
            "halvik: the display offers no mode near 1024x768: fullscreen at the desktop's "
            "1280x720, the 1024x768 picture scaled to fit\n");
#endif
}

}  // namespace
}  // namespace halvik
