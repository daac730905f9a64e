// The watched player linked to a sync-tracker editor (an editor stand-in on 127.0.0.1): the
// editor's keys drive the project's {sync: TRACK} curves in the picture, its rows seek the
// player, its pause pauses it, the player reports its row, and an editor that goes away
// leaves its last keys in force.
#include "app/sync_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/live_project.h"
#include "app/main_loop.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "scripted_surface.h"
#include "support/editor_stand_in.h"
#include "support/gl_test_context.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The window is cleared by a Camera whose red channel the editor's track "bg:red" drives;
// at 120 bpm a row is 1/16 s.
constexpr const char* kProject = R"(tempo: {bpm: 120}
main:
  - SceneToRender:
      label: picture
      inputs:
        - Camera:
            clearColour:
              curves: [{sync: "bg:red"}, {step: [[0, 0]]}, {step: [[0, 40]]}, {step: [[0, 255]]}]
tracks:
  - [{operator: picture, start: 0, end: 100}]
)";

class SyncSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    dir_ = test::makeScratchDirectory("halvik_sync");
    path_ = (dir_ / "project.yaml").string();
    std::ofstream(path_, std::ios::binary) << kProject;
    live_ = std::make_unique<LiveProject>(path_, DisplaySettings{}, nullptr);
    ASSERT_TRUE(live_->start(nullptr)) << live_->error();
    loop_ = std::make_unique<MainLoop>(clock_, surface_, MainLoopOptions{.frame = kFrame});
    loop_->setLiveProject(live_.get());
    loop_->start();
  }
  void TearDown() override {
    loop_.reset();
    live_.reset();
    fs::remove_all(dir_);
  }

  // Frames until the loop has read what the editor sent (the loopback may take a moment).
  void framesFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      loop_->step(MainLoop::Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int red() { return test::readPixel(test::kGlTestWidth / 2, test::kGlTestHeight / 2).r; }

  static constexpr FrameContext kFrame{test::kGlTestWidth, test::kGlTestHeight};
  double wall_ = 0.0;
  SilentClock clock_{100.0, [this] { return wall_; }};
  test::ScriptedSurface surface_;
  std::unique_ptr<LiveProject> live_;
  std::unique_ptr<MainLoop> loop_;
  fs::path dir_;
  std::string path_;
};

TEST_F(SyncSessionTest, TheEditorsKeysRowsAndPauseDriveThePlayer) {
  test::EditorStandIn editor;
  editor.acceptAndAnswer();
  SyncSession session({"127.0.0.1", editor.port()}, nullptr);
  ASSERT_TRUE(session.connect());
  editor.join();
  loop_->setSync(&session);
  // The player asks for the project's track: GET_TRACK, length 6, "bg:red".
  EXPECT_EQ(editor.read(11), (Bytes{2, 0, 0, 0, 6, 'b', 'g', ':', 'r', 'e', 'd'}));

  framesFor(std::chrono::milliseconds(20));
  EXPECT_EQ(red(), 0) << "a track without keys leaves the curve as written";
  // It reports row 0 as it plays: SET_ROW 0.
  EXPECT_EQ(editor.read(5), (Bytes{3, 0, 0, 0, 0}));

  // SET_KEY track 0, row 0, 200.0f (0x43480000), step.
  editor.send({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x43, 0x48, 0x00, 0x00, 0});
  framesFor(std::chrono::milliseconds(50));
  EXPECT_EQ(red(), 200);

  // SET_ROW 40: 40 / 8 beats at 120 bpm = 2.5 s; PAUSE 1.
  editor.send({3, 0, 0, 0, 40, 4, 1});
  framesFor(std::chrono::milliseconds(50));
  EXPECT_EQ(clock_.playPosition(), 2.5);
  EXPECT_TRUE(clock_.isPaused());
  EXPECT_EQ(editor.read(5), (Bytes{3, 0, 0, 0, 40})) << "the player reports the row it shows";

  // A second key, linear from row 0 to 100 at row 80 (SET_KEY row 0 linear, row 80: 100.0f):
  // at row 40 the red is half way, 150.
  editor.send({0, 0, 0, 0, 0, 0, 0, 0, 0,  0x43, 0x48, 0x00, 0x00, 1,
               0, 0, 0, 0, 0, 0, 0, 0, 80, 0x42, 0xc8, 0x00, 0x00, 0});
  framesFor(std::chrono::milliseconds(50));
  EXPECT_EQ(red(), 150);

  // SAVE_TRACKS: the keys go into the text in place of the {sync: ...} curve, times in
  // seconds (row 80 is 5 s), and nothing else of the text changes.
  editor.send({5});
  framesFor(std::chrono::milliseconds(50));
  std::ifstream saved(path_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  std::string expected = kProject;
  const std::string written = R"({sync: "bg:red"})";
  expected.replace(expected.find(written), written.size(),
                   R"({sync: "bg:red", linear: [[0, 200], [5, 100]]})");
  EXPECT_EQ(text, expected);

  // S in the window saves as well: a key set since goes into the text.
  editor.send({0, 0, 0, 0, 0, 0, 0, 0, 80, 0x42, 0x20, 0x00, 0x00, 0});  // row 80: 40.0f
  framesFor(std::chrono::milliseconds(50));
  surface_.press(Key::S);
  framesFor(std::chrono::milliseconds(20));
  std::ifstream again(path_, std::ios::binary);
  const std::string resaved((std::istreambuf_iterator<char>(again)), {});
  EXPECT_NE(resaved.find(R"({sync: "bg:red", linear: [[0, 200], [5, 40]]})"), std::string::npos)
      << resaved;

  // The editor goes away: the keys stay.
  editor.hangUp();
  framesFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(session.link().connected());
  EXPECT_EQ(red(), 120);  // half way from 200 to 40
}

TEST_F(SyncSessionTest, TheProjectSetsTheRowsOfABeat) {
  std::string text = kProject;
  text.insert(text.find("main:"), "sync: {rowsPerBeat: 4}\n");
  std::ofstream(path_, std::ios::binary) << text;
  ASSERT_TRUE(live_->reload()) << live_->error();
  test::EditorStandIn editor;
  editor.acceptAndAnswer();
  SyncSession session({"127.0.0.1", editor.port()}, nullptr);
  ASSERT_TRUE(session.connect());
  editor.join();
  loop_->setSync(&session);
  // SET_ROW 20: 20 / 4 beats at 120 bpm = 2.5 s.
  editor.send({3, 0, 0, 0, 20});
  framesFor(std::chrono::milliseconds(50));
  EXPECT_EQ(clock_.playPosition(), 2.5);
}

TEST_F(SyncSessionTest, WithoutAnEditorThePlayerPlaysOn) {
  uint16_t port = 0;
  {
    test::EditorStandIn gone;
    port = gone.port();
  }
  char* text = nullptr;
  size_t size = 0;
  std::FILE* log = open_memstream(&text, &size);
  SyncSession session({"127.0.0.1", port}, log);
  EXPECT_FALSE(session.connect());
  std::fclose(log);
  const std::string said(text, size);
  std::free(text);
  EXPECT_EQ(said.rfind("halvik: sync: no editor at 127.0.0.1:", 0), 0u) << said;
  EXPECT_NE(said.find("; playing without it\n"), std::string::npos) << said;
  loop_->setSync(&session);
  wall_ = 1.0;
  framesFor(std::chrono::milliseconds(10));
  EXPECT_EQ(timeFromPlayPosition(clock_.playPosition()), 1.0f);
}

}  // namespace
}  // namespace halvik
