// The frame step and the main loop, driven by a scripted clock on a recording surface.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "platform/gl.h"
#include "platform/music.h"
#include "scripted_surface.h"
#include "stand_in_render.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

// Plays the given positions, one per frame, then stops.
class ScriptedClock : public MusicClock {
 public:
  // Positions are in seconds. The list must hold at least one, because playPosition() falls back
  // on the last entry.
  explicit ScriptedClock(std::vector<double> positions) : positions_(std::move(positions)) {}
  void start() override { started = true; }
  // False until start() is called, and again once the last position has been handed out. This is
  // what ends run() after four frames in the test of the whole loop.
  bool isPlaying() override { return started && next_ < positions_.size(); }
  double playPosition() override {
    // Past the end of the script the last position repeats, so an extra call still reads a valid
    // entry.
    const double p = positions_[next_ < positions_.size() ? next_ : positions_.size() - 1];
    // Each call uses up one position, so the script counts frames only as long as a frame asks for
    // its position once.
    ++next_;
    return p;
  }
  double length() const override { return positions_.empty() ? 0.0 : positions_.back(); }
  void pause() override {}
  void resume() override {}
  bool isPaused() const override { return false; }
  void seek(double) override {}
  bool started = false;

 private:
  std::vector<double> positions_;
  size_t next_ = 0;
};

using RecordingSurface = test::ScriptedSurface;

// Sets up a timeline with one time receiver and a spare framebuffer. Clips keep plain pointers to
// operators that are mostly locals of a test body and die before project_, so nothing may step the
// timeline after the body ends.
class FrameStep : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    project_.timeline().addTimeReceiver(&receiver_);
    gl::glGenFramebuffers(1, &otherFramebuffer_);
  }
  void TearDown() override {
    // Other tests share the context: give back the state a frame sets.
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
    // If a test left this framebuffer bound, deleting it makes GL bind the window's framebuffer 0
    // again.
    gl::glDeleteFramebuffers(1, &otherFramebuffer_);
  }

  // A track of one clip on op.
  void addTrack(Operator* op, float start, float end) {
    auto track = std::make_unique<Track>();
    track->append(std::make_unique<Clip>(op, start, end, 0.0f, 1.0f));
    (*track)[0]->collectTimeReceivers();
    // The move leaves the local pointer empty, so the clip has to be reached through it before
    // this.
    project_.timeline().tracks.append(std::move(track));
  }

  // Declared before project_ and so destroyed after it: the pointer registered with the timeline
  // stays valid for the project's whole life.
  FloatOperator receiver_{0.0f};
  Project project_;  // of tracks only: the tests own the operators
  GLuint otherFramebuffer_ = 0;
};

struct TimeCase {
  const char* name;
  double position;
  float expectedTime;
};

class FrameTime : public FrameStep, public testing::WithParamInterface<TimeCase> {};

// The comparison is exact, with no tolerance. 1.2345 s holds 1234 whole milliseconds and gives
// 1.234; 0.9999999 s holds 999 and gives 0.999, where rounding would give 1.0. The receiver must
// get the same cut value as the timeline.
TEST_P(FrameTime, IsThePlayPositionInWholeMilliseconds) {
  ScriptedClock clock({GetParam().position});
  RecordingSurface surface;
  MainLoop loop(clock, surface);
  loop.setProject(project_, nullptr);
  loop.step(MainLoop::Clock::now());
  EXPECT_EQ(project_.timeline().currentTime, GetParam().expectedTime);
  EXPECT_EQ(receiver_.storedValue, GetParam().expectedTime);
}

const TimeCase kTimeCases[] = {
    {"TruncatedToTheMillisecond", 1.2345, 1.234f},
    {"BelowAMillisecondIsZero", 0.0009, 0.0f},
    {"JustBelowASecond", 0.9999999, 0.999f},
    {"WholeSeconds", 3.0, 3.0f},
};
INSTANTIATE_TEST_SUITE_P(Cases, FrameTime, testing::ValuesIn(kTimeCases), test::CaseName());

TEST_F(FrameStep, WithNoActiveClipStillBindsTheWindowAndSwaps) {
  test::StandInRender later;
  addTrack(&later, 10.0f, 20.0f);
  ScriptedClock clock({1.0});
  RecordingSurface surface;
  MainLoop loop(clock, surface);
  loop.setProject(project_, nullptr);
  // With another framebuffer bound first, finding 0 at the swap shows that the step itself bound
  // the window, even with nothing to render.
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, otherFramebuffer_);
  loop.step(MainLoop::Clock::now());
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"pump", "swap"}));
  EXPECT_EQ(surface.framebufferAtSwap, std::vector<GLint>{0});
  EXPECT_EQ(later.renders, 0);
}

TEST_F(FrameStep, RendersTheActiveClipsInTrackOrderInsideALightingBracket) {
  std::vector<test::StandInRender*> order;
  test::StandInRender first(&order), second(&order), inactive(&order);
  first.clock = &project_.timeline();
  FloatOperator notRenderable(0.0f);
  addTrack(&first, 0.0f, 5.0f);
  addTrack(&notRenderable, 0.0f, 5.0f);
  addTrack(&inactive, 3.0f, 5.0f);
  addTrack(&second, 1.0f, 2.0f);
  ScriptedClock clock({1.5});
  RecordingSurface surface;
  MainLoop loop(clock, surface);
  loop.setProject(project_, nullptr);
  // Lighting starts off, so finding it off after the step means that the state from before the
  // frame is back.
  glDisable(GL_LIGHTING);
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, otherFramebuffer_);
  loop.step(MainLoop::Clock::now());
  EXPECT_EQ(order, (std::vector<test::StandInRender*>{&first, &second}));
  EXPECT_EQ(first.renderedAt, 1.5f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "each clip's lighting changes are undone";
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(surface.framebufferAtSwap, std::vector<GLint>{0});
}

TEST_F(FrameStep, TheLoopDrawsOneFramePerPositionUntilTheMusicStops) {
  test::StandInRender always;
  always.clock = &project_.timeline();
  addTrack(&always, 0.0f, 100.0f);
  ScriptedClock clock({0.0, 0.5, 1.0, 1.5});
  RecordingSurface surface;
  MainLoop loop(clock, surface);
  loop.setProject(project_, nullptr);
  loop.run();
  EXPECT_TRUE(clock.started);
  EXPECT_EQ(always.renders, 4);
  EXPECT_EQ(surface.framebufferAtSwap.size(), 4u);
  EXPECT_EQ(always.renderedAt, 1.5f);
  EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLint depthFunction = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
  EXPECT_EQ(depthFunction, GL_LESS);
}

TEST_F(FrameStep, TheClipListHasRoomForEveryTrack) {
  std::vector<std::unique_ptr<test::StandInRender>> operators;
  for (int i = 0; i < 40; ++i) {
    // Each operator is allocated on its own, so its address holds while the vector grows; the
    // clips point at it.
    operators.push_back(std::make_unique<test::StandInRender>());
    addTrack(operators.back().get(), 0.0f, 10.0f);
  }
  DynArray<Clip*> clips = makeClipList(project_.timeline());
  // Taken before the list is filled: an equal capacity afterwards shows that 40 active clips, one
  // per track, fitted without a reallocation.
  const int32_t room = clips.capacity();
  project_.timeline().activeClips(1.0f, clips);
  EXPECT_EQ(clips.count(), 40);
  EXPECT_EQ(clips.capacity(), room) << "filling the list each frame must not grow it";
}

// ---- An idle loop ----

struct IdleCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture; they reach the test's
  // locals through these arguments.
  void (*act)(SilentClock& clock, test::ScriptedSurface& surface, double& wall);
  bool draws;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const IdleCase& c, std::ostream* os) {
  *os << c.name;
}

class IdleLoop : public FrameStep, public testing::WithParamInterface<IdleCase> {};

// A paused demo draws its frame once, then only when something changes what the window
// shows; otherwise the loop waits for events.
TEST_P(IdleLoop, DrawsOnlyWhenSomethingChanged) {
  double wall = 10.0;
  // The clock reads wall through the reference, so changing the variable is what moves time; the
  // test never sleeps.
  SilentClock clock(100.0, [&] { return wall; });
  test::ScriptedSurface surface;
  MainLoop loop(clock, surface);
  loop.setProject(project_, nullptr);
  loop.start();
  wall += 2.0;
  EXPECT_TRUE(loop.step(MainLoop::Clock::now()));
  clock.pause();
  wall += 1.0;
  // Playing began at wall 10, so the frame drawn at wall 12 shows 2 s. The pause holds that
  // position while wall goes on to 13, which leaves nothing new to draw.
  EXPECT_FALSE(loop.step(MainLoop::Clock::now())) << "paused at the frame on screen";
  // Drops the calls of the two steps above, so that the final comparison sees one step only.
  surface.calls.clear();
  GetParam().act(clock, surface, wall);
  EXPECT_EQ(loop.step(MainLoop::Clock::now()), GetParam().draws);
  const std::vector<std::string> expected = {"pump", GetParam().draws ? "swap" : "wait"};
  EXPECT_EQ(surface.calls, expected);
}

const IdleCase kIdleCases[] = {
    {"NothingChanged", [](SilentClock&, test::ScriptedSurface&, double& wall) { wall += 5.0; },
     false},
    {"AKey", [](SilentClock&, test::ScriptedSurface& s, double&) { s.press(Key::O); }, true},
    {"AWindowEvent", [](SilentClock&, test::ScriptedSurface& s, double&) { s.windowEvent = true; },
     true},
    {"ANewDrawableSize",
     [](SilentClock&, test::ScriptedSurface& s, double&) { s.size.width += 16; }, true},
    {"ASeekWhilePaused", [](SilentClock& c, test::ScriptedSurface&, double&) { c.seek(7.0); },
     true},
    {"Resumed", [](SilentClock& c, test::ScriptedSurface&, double&) { c.resume(); }, true},
    {"FinishedAfterTheLastFrame",
     [](SilentClock& c, test::ScriptedSurface&, double&) {
       // 100 is the clock's full length, so resuming leaves nothing to play. The frame on screen
       // is still the one at 2 s, so the end position has to be drawn once.
       c.seek(100.0);
       c.resume();
     },
     true},
};
INSTANTIATE_TEST_SUITE_P(Cases, IdleLoop, testing::ValuesIn(kIdleCases), test::CaseName());

// The clock is 1 s long, and wall jumps from 0.5 to 3.0. That step still draws, at the end
// position 1.0 rather than at 3.0, and the following steps return false because the position no
// longer changes.
TEST_F(FrameStep, AFinishedDemoDrawsItsLastFrameOnceThenWaits) {
  double wall = 0.0;
  SilentClock clock(1.0, [&] { return wall; });
  test::ScriptedSurface surface;
  MainLoop loop(clock, surface, {.overlay = false, .holdAtEnd = true});
  loop.setProject(project_, nullptr);
  loop.start();
  wall = 0.5;
  EXPECT_TRUE(loop.step(MainLoop::Clock::now()));
  wall = 3.0;
  EXPECT_TRUE(loop.step(MainLoop::Clock::now())) << "the last frame";
  EXPECT_FALSE(clock.isPlaying());
  EXPECT_FALSE(loop.step(MainLoop::Clock::now()));
  EXPECT_FALSE(loop.step(MainLoop::Clock::now()));
  EXPECT_EQ(project_.timeline().currentTime, 1.0f);
}

}  // namespace
}  // namespace halvik
