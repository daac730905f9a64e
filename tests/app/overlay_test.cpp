// The author's overlay: drawn over the picture by the windowed main loop when shown (O), with
// the time, bar:beat, part, active clips, frame figures and loop marks; a failed reload's
// message shows even while it is hidden.
#include "app/overlay.h"

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "graph/timeline.h"
#include "scripted_surface.h"
#include "stand_in_render.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

class OverlayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    auto track = std::make_unique<Track>();
    track->append(std::make_unique<Clip>(&picture_, 0.0f, 30.0f, 0.0f, 1.0f));
    project_.timeline().tracks.append(std::move(track));
    outline_.tempo = Tempo{120.0f, 4};
    outline_.parts = {{"intro", 0.0f, 4.0f}, {"drop", 4.0f, 30.0f}};
    outline_.clipOperatorNames[&picture_] = "sky (Layer2D)";
  }
  void TearDown() override {
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
  }

  // The pixel near the top left corner (where the panel is), and one far from it.
  static Color topLeft() { return test::readPixel(20, test::kGlTestHeight - 20); }
  static Color bottomRight() { return test::readPixel(test::kGlTestWidth - 5, 5); }

  test::StandInRender picture_;  // fills the frame with red
  ProjectOutline outline_;
  Project project_;  // of tracks only: the test owns the operators
  double wall_ = 0.0;
  SilentClock clock_{30.0, [this] { return wall_; }};
  test::ScriptedSurface surface_;
};

TEST_F(OverlayTest, OTogglesThePanelOverThePicture) {
  MainLoop loop(clock_, surface_);
  loop.setProject(project_, &outline_);
  loop.start();
  loop.step(MainLoop::Clock::now());
  EXPECT_EQ(topLeft(), (Color{255, 0, 0, 255})) << "hidden by default without --watch";

  surface_.press(Key::O);
  loop.step(MainLoop::Clock::now());
  const Color panel = topLeft();
  EXPECT_LT(panel.r, 120) << "a dark backing over the red picture";
  EXPECT_EQ(bottomRight(), (Color{255, 0, 0, 255})) << "the panel is small";
  EXPECT_FALSE(clock_.isPaused()) << "O is no transport key";

  surface_.press(Key::O);
  loop.step(MainLoop::Clock::now());
  EXPECT_EQ(topLeft(), (Color{255, 0, 0, 255}));
}

TEST_F(OverlayTest, ShowsTimeBarBeatPartClipsAndLoopMarks) {
  MainLoopOptions options;
  options.overlay = true;
  MainLoop loop(clock_, surface_, options);
  loop.setProject(project_, &outline_);
  loop.start();
  wall_ = 5.25;
  surface_.press(Key::L);
  loop.step(MainLoop::Clock::now());
  const std::string& text = loop.overlay().text();
  // 5.25 s at 120 bpm is beat 10.5 from the start: bar 3, beat 3.5.
  EXPECT_NE(text.find("5.250 s   bar:beat 3:3.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("part drop\n"), std::string::npos) << text;
  EXPECT_NE(text.find("clip   5.250  sky (Layer2D)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("loop from 5.250 s"), std::string::npos) << text;
  EXPECT_NE(text.find("frame rate: measuring\n"), std::string::npos) << text;

  wall_ = 6.0;
  surface_.press(Key::L);
  surface_.press(Key::Space);
  loop.step(MainLoop::Clock::now());
  EXPECT_NE(text.find("loop 5.250 s to 6.000 s\n"), std::string::npos) << text;
  EXPECT_NE(text.find("paused"), std::string::npos) << text;
  // Paused, frames come on changes only: no figures of them ("0.0 fps 112059.8 ms").
  EXPECT_NE(text.find("no frame rate while the picture stands\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" fps "), std::string::npos) << text;
}

TEST_F(OverlayTest, WithoutATempoBarsAreTwoSecondsAndSaySo) {
  outline_.tempo.reset();
  Overlay overlay;
  overlay.setVisible(true);
  OverlayFacts facts;
  facts.position = 4.5;
  facts.outline = &outline_;
  overlay.draw(facts, {test::kGlTestWidth, test::kGlTestHeight}, Overlay::Clock::now());
  EXPECT_EQ(overlay.text().rfind("   4.500 s   bar:beat 3:2 (no tempo: 2 s bars)\n", 0), 0u)
      << overlay.text();
}

TEST_F(OverlayTest, AnErrorShowsWhileHiddenAndTheTextIsRemadeOnlyWhenDue) {
  Overlay overlay;
  OverlayFacts facts;
  facts.position = 1.0;
  facts.outline = &outline_;
  // Wide enough for the message on one line (it is wrapped to the window).
  const SurfaceSize size{1024, test::kGlTestHeight};
  const auto now = Overlay::Clock::now();
  overlay.draw(facts, size, now);
  EXPECT_EQ(overlay.text(), "");

  facts.error = "demo.yaml:3:5: expected a mapping";
  overlay.refresh();
  overlay.draw(facts, size, now);
  EXPECT_EQ(overlay.text(),
            "\x01"
            "demo.yaml:3:5: expected a mapping\n");

  // Shown: the time goes on in the text ten times a second, not every frame.
  overlay.setVisible(true);
  overlay.draw(facts, size, now);
  const std::string shown = overlay.text();
  facts.position = 1.5;
  overlay.draw(facts, size, now + std::chrono::milliseconds(50));
  EXPECT_EQ(overlay.text(), shown);
  overlay.draw(facts, size, now + std::chrono::milliseconds(150));
  EXPECT_NE(overlay.text().find("1.500 s"), std::string::npos) << overlay.text();
}

TEST_F(OverlayTest, FrameFiguresComeFromTheFramesCounted) {
  Overlay overlay;
  overlay.setVisible(true);
  const auto start = Overlay::Clock::now();
  // 39 frames in half a second (the figures' window): 38 of 12.5 ms and one of 25 ms.
  auto at = start;
  overlay.countFrame(at);
  for (int i = 0; i < 39; ++i) {
    at += std::chrono::microseconds(i == 20 ? 25000 : 12500);
    overlay.countFrame(at);
  }
  OverlayFacts facts;
  overlay.draw(facts, {test::kGlTestWidth, test::kGlTestHeight}, at);
  char expected[80];
  std::snprintf(expected, sizeof expected, "%.1f fps   %.1f ms   worst 25.0 ms\n", 39 / 0.5,
                500.0 / 39);
  EXPECT_NE(overlay.text().find(expected), std::string::npos) << overlay.text();
}

}  // namespace
}  // namespace halvik
