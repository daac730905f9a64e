// One asymmetric picture through every way a frame leaves the engine: halvik-tool frame and
// a sheet cell, the player's screenshot, --frames PNG, a decoded frame of an --export video,
// and the render window under Xvfb. Each checks the quadrants' colours stated in
// support/quadrants.h, so a path that flips rows or mirrors columns fails by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/x_session.h"
#include "support/quadrants.h"
#include "tool_fixtures.h"

namespace halvik::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kHeight = 32;
// Comes out as "64x32". The tests pass it to --size and compare the results against the two
// numbers, so both stay in step.
const std::string kSize = std::to_string(kWidth) + "x" + std::to_string(kHeight);

class Orientation : public ScratchFolder {
 protected:
  // A failed ASSERT leaves only this helper, not the test calling it. The size is checked before
  // the pixels because the row stride of 64 * 4 = 256 bytes is taken from the expected width, not
  // from the picture.
  void expectPng(const std::string& path) {
    const Png png = readPng(path);
    ASSERT_EQ(png.width, kWidth) << path;
    ASSERT_EQ(png.height, kHeight) << path;
    expectQuadrants(path, png.rgba.data(), 0, 0, kWidth, kHeight, size_t(kWidth) * 4, 4);
  }
};

TEST_F(Orientation, ToolFrame) {
  const ToolRun run = runHalvikTool({"frame", quadrantsProject().string(), "--time", "0.5", "-o",
                                     path("frame.png"), "--size", kSize});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  expectPng(path("frame.png"));
}

TEST_F(Orientation, SheetCell) {
  const ToolRun run =
      runHalvikTool({"sheet", quadrantsProject().string(), "-o", path("sheet.png"), "--size", kSize,
                     "--columns", "2", "--from", "0", "--to", "2", "--every", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png sheet = readPng(path("sheet.png"));
  // Stops here on an empty picture, before its data pointer is read below.
  ASSERT_FALSE(sheet.rgba.empty());
  // Two cells in a row, 4 pixels around and between them.
  for (const int cell : {0, 1}) {
    SCOPED_TRACE("cell " + std::to_string(cell));
    // Cell 0 starts at x = 4 and cell 1 at 4 + 68 = 72, both at y = 4. The stride comes from the
    // whole sheet's width, since a cell's row is only part of a sheet row.
    expectQuadrants(path("sheet.png"), sheet.rgba.data(), 4 + cell * (kWidth + 4), 4, kWidth,
                    kHeight, size_t(sheet.width) * 4, 4);
  }
}

#ifdef HALVIK_PLAYER_PATH
TEST_F(Orientation, PlayerScreenshot) {
  std::string err;
  ASSERT_EQ(runPlayer({"--project", quadrantsProject().string(), "--at", "0.5", "--screenshot",
                       "shot.png", "--size", kSize},
                      err),
            0)
      << err;
  expectPng(path("shot.png"));
}

TEST_F(Orientation, PlayerFrames) {
  std::string err;
  ASSERT_EQ(runPlayer({"--project", quadrantsProject().string(), "--frames", "shots", "--size",
                       kSize, "--fps", "10", "--to", "0.2"},
                      err),
            0)
      << err;
  std::vector<fs::path> frames;
  // The directory is listed in no particular order, which does no harm: every frame must show the
  // same quadrants.
  for (const auto& entry : fs::directory_iterator(dir_ / "shots")) frames.push_back(entry.path());
  // At 10 fps up to 0.2 s the frames are those at 0 and 0.1 s; the end time itself gets none.
  ASSERT_EQ(frames.size(), 2u);
  for (const fs::path& frame : frames) expectPng(frame.string());
}

TEST_F(Orientation, DecodedVideoFrame) {
  std::string err;
  ASSERT_EQ(runPlayer({"--project", quadrantsProject().string(), "--export", "clip.mkv", "--size",
                       kSize, "--fps", "10", "--to", "0.3", "--encoder-quality", "0"},
                      err),
            0)
      << err;
  const ProcessResult decode =
      runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", "clip.mkv", "-frames:v", "1", "-f",
                  "rawvideo", "-pix_fmt", "rgb24", "frame.rgb"},
                 {}, dir_);
  ASSERT_EQ(decode.exitCode, 0) << decode.err;
  const std::string rgb = readFile(dir_ / "frame.rgb");
  // Exactly one frame of 64 * 32 * 3 = 6144 bytes. Raw video carries no header, so this is the
  // only check on its size before the pointer is read.
  ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);
  // Lossless h264 still keeps colour at half resolution (4:2:0), so the samples, away from
  // the quadrants' edges, allow for the conversion's rounding.
  expectQuadrants("clip.mkv, frame 0", reinterpret_cast<const uint8_t*>(rgb.data()), 0, 0, kWidth,
                  kHeight, size_t(kWidth) * 3, 3, 24);
}

// ---- The render window under Xvfb ----

class WindowOrientation : public XSessionTest {
 protected:
  // Runs after a failed ASSERT too, so a test that stops early leaves no player behind. The player
  // goes first, before the base class's teardown.
  void TearDown() override {
    player_.kill();
    XSessionTest::TearDown();
  }
  Child player_;
};

TEST_F(WindowOrientation, RenderWindow) {
  startSession({"Xvfb", "xdotool", "xwininfo", "ffmpeg"});
  // A skip or fatal failure inside startSession returns only from that function, so the test has
  // to stop itself.
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kWindowWidth = 128, kWindowHeight = 64;
  ASSERT_TRUE(
      player_.start({HALVIK_PLAYER_PATH, "--project", quadrantsProject().string(), "--windowed",
                     "--size", std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight)},
                    childEnvironment(display_)));
  std::string window;
  // Looks every 100 ms for at most 30 s; on a timeout the id stays empty and the ASSERT below
  // reports it.
  for (const auto deadline = Clock::now() + 30s; window.empty() && Clock::now() < deadline;) {
    const std::vector<std::string> ids = windowsNamed(true);
    if (!ids.empty()) window = ids.front();
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no render window appeared";
  std::this_thread::sleep_for(1500ms);  // past loading, a few frames drawn
  const std::string info = tool("xwininfo", {"-id", window}).output;
  // The matches point into info, so it must be a named string that outlives them.
  std::smatch x, y;
  ASSERT_TRUE(std::regex_search(info, x, std::regex(R"(Absolute upper-left X:\s*(-?\d+))")));
  ASSERT_TRUE(std::regex_search(info, y, std::regex(R"(Absolute upper-left Y:\s*(-?\d+))")));
  // The process id keeps test processes running at the same time from sharing a file.
  const fs::path grab =
      fs::temp_directory_path() / ("halvik_orientation_" + std::to_string(getpid()) + ".rgb");
  // Grabs from the screen at the window's absolute corner, so x and y go into the input name as
  // DISPLAY+X,Y.
  const ToolResult r = tool("ffmpeg",
                            {"-nostdin", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                             std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight),
                             "-i", display_ + "+" + x[1].str() + "," + y[1].str(), "-frames:v", "1",
                             "-f", "rawvideo", "-pix_fmt", "rgb24", grab.string()},
                            20s);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string rgb = readFile(grab);
  // Removed before the checks below, so their failure leaves no file.
  fs::remove(grab);
  ASSERT_EQ(rgb.size(), size_t(kWindowWidth) * kWindowHeight * 3);
  expectQuadrants("render window", reinterpret_cast<const uint8_t*>(rgb.data()), 0, 0, kWindowWidth,
                  kWindowHeight, size_t(kWindowWidth) * 3, 3);
  pressKeys(window, {"Escape"});
  // No exit within 10 s becomes -1, which fails the comparison like any non-zero exit code.
  EXPECT_EQ(player_.waitFor(10s).value_or(-1), 0);
}
#endif

}  // namespace
}  // namespace halvik::test
