// The transport keys through the main loop: scripted key presses on a silent clock stepped by
// hand. Each case checks that the frame drawn after the keys and the music clock agree on the
// position (and on pausing), as picture and sound must.
#include "app/transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/main_loop.h"
#include "graph/timeline.h"
#include "scripted_surface.h"
#include "stand_in_render.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

// One step of a case: keys pressed before a frame, and the seconds the wall clock moves
// after that frame.
struct Step {
  std::vector<KeyPress> keys;
  double thenWait = 0.0;
};

struct TransportCase {
  const char* name;
  double startAt;  // where the clock is before the first step
  std::vector<Step> steps;
  double expectedPosition;  // the clock and the last frame's time
  bool expectedPaused;
  float bpm = 0.0f;  // a tempo (0: none, bars of 2 s)
  int32_t beatsPerBar = 4;
};

KeyPress key(Key k) {
  return {k, false};
}
KeyPress shifted(Key k) {
  return {k, true};
}

class TransportKeys : public testing::TestWithParam<TransportCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::useGlTestContext());
    // The first track's clips start at 0, 4 and 8 (the one at 8 twice: it counts once).
    auto first = std::make_unique<Track>();
    for (float start : {0.0f, 4.0f, 8.0f, 8.0f}) {
      first->append(std::make_unique<Clip>(&parts_, start, start + 4.0f, 0.0f, 1.0f));
    }
    project_.timeline().tracks.append(std::move(first));
    // The picture covers the whole demo, so every frame shows its time.
    auto second = std::make_unique<Track>();
    second->append(std::make_unique<Clip>(&picture_, 0.0f, 30.0f, 0.0f, 1.0f));
    project_.timeline().tracks.append(std::move(second));
    outline_.clipStarts = {0.0, 4.0, 8.0};
    picture_.clock = &project_.timeline();
  }
  void TearDown() override {
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
  }

  test::StandInRender parts_;
  test::StandInRender picture_;
  ProjectOutline outline_;
  Project project_;  // of tracks only: the test owns the operators
};

TEST_P(TransportKeys, MoveThePictureAndTheMusicTogether) {
  const TransportCase& c = GetParam();
  if (c.bpm > 0.0f) outline_.tempo = Tempo{c.bpm, c.beatsPerBar};
  double wall = 100.0;
  SilentClock clock(20.0, [&] { return wall; });
  test::ScriptedSurface surface;
  MainLoop loop(clock, surface);
  loop.setProject(project_, &outline_);
  loop.start();
  wall += c.startAt;
  for (const Step& step : c.steps) {
    for (const KeyPress& press : step.keys) surface.keys.push_back(press);
    loop.step(MainLoop::Clock::now());
    wall += step.thenWait;
  }
  loop.step(MainLoop::Clock::now());
  EXPECT_NEAR(clock.playPosition(), c.expectedPosition, 1e-9);
  // The frame shows the expected millisecond (a time between them: the one after it).
  const float shown = timeFromPlayPosition(playPositionAtOrAfter(c.expectedPosition));
  EXPECT_EQ(project_.timeline().currentTime, shown);
  EXPECT_EQ(picture_.renderedAt, shown);
  EXPECT_EQ(clock.isPaused(), c.expectedPaused);
}

const TransportCase kTransportCases[] = {
    {"SpacePausesPictureAndMusic", 5.0, {{{key(Key::Space)}, 1.5}}, 5.0, true},
    {"SpaceAgainGoesOnFromThere",
     5.0,
     {{{key(Key::Space)}, 1.5}, {{key(Key::Space)}, 0.25}},
     5.25,
     false},
    {"RightIsOneSecondOn", 5.0, {{{key(Key::Right)}, 0.0}}, 6.0, false},
    {"LeftIsOneSecondBack", 5.0, {{{key(Key::Left)}, 0.0}}, 4.0, false},
    {"LeftStopsAtZero", 0.25, {{{key(Key::Left)}, 0.0}}, 0.0, false},
    {"RightStopsAtTheEnd", 19.5, {{{key(Key::Right)}, 0.0}}, 20.0, false},
    // 150 bpm in 3/4: bars of 1.2 s.
    {"ShiftRightIsTheNextBarOfTheTempo", 5.0, {{{shifted(Key::Right)}, 0.0}}, 6.0, false, 150, 3},
    {"ShiftLeftIsTheBarStartBefore", 5.5, {{{shifted(Key::Left)}, 0.0}}, 4.8, false, 150, 3},
    {"ShiftLeftRightAfterABarStartIsTheOneBefore",
     5.0,
     {{{shifted(Key::Left)}, 0.0}},
     3.6,
     false,
     150,
     3},
    {"ShiftLeftWithoutTempoIsInBarsOfTwoSeconds", 5.0, {{{shifted(Key::Left)}, 0.0}}, 4.0, false},
    // 132 bpm: bar 5 starts at 7.2727 s, between milliseconds; the seek lands on 7.273 s (not
    // 7.272, which shows the bar before), and the next press goes on to bar 6.
    {"ShiftRightLandsOnABarBetweenMilliseconds",
     5.5,
     {{{shifted(Key::Right)}, 0.0}},
     7.273,
     false,
     132},
    {"ShiftRightFromABarBetweenMillisecondsIsTheNextBar",
     5.5,
     {{{shifted(Key::Right), shifted(Key::Right)}, 0.0}},
     9.091,
     false,
     132},
    {"ShiftLeftBackOntoABarBetweenMilliseconds",
     8.0,
     {{{shifted(Key::Left)}, 0.0}},
     7.273,
     false,
     132},
    {"PageDownIsTheNextClipStart", 5.0, {{{key(Key::PageDown)}, 0.0}}, 8.0, false},
    {"PageDownTwiceSkipsTheRepeatedStart",
     5.0,
     {{{key(Key::PageDown), key(Key::PageDown)}, 0.0}},
     8.0,
     false},
    {"PageUpIsTheStartOfTheCurrentClip", 5.0, {{{key(Key::PageUp)}, 0.0}}, 4.0, false},
    {"PageUpRightAfterAStartIsTheOneBefore", 4.2, {{{key(Key::PageUp)}, 0.0}}, 0.0, false},
    {"PageUpTwiceGoesTwoClipsBack", 9.0, {{{key(Key::PageUp), key(Key::PageUp)}, 0.0}}, 4.0, false},
    {"HomeIsZero", 7.5, {{{key(Key::Home)}, 0.0}}, 0.0, false},
    {"SeekingWhilePausedShowsTheNewFrameAndStaysPaused",
     5.0,
     {{{key(Key::Space)}, 1.0}, {{key(Key::Right), key(Key::Right)}, 1.0}},
     7.0,
     true},
    {"PlayingPastTheLoopEndGoesBackToItsStart",
     2.0,
     {{{key(Key::L)}, 1.0}, {{key(Key::L)}, 1.5}},
     2.0,
     false},
    {"InsideTheLoopTimeGoesOn",
     2.0,
     {{{key(Key::L)}, 1.0}, {{key(Key::L)}, 0.0}, {{key(Key::Home)}, 0.5}},
     0.5,
     false},
    {"AnEndMarkedBeforeTheStartTurnsTheLoopRound",
     6.0,
     {{{key(Key::L)}, 0.0}, {{key(Key::Left), key(Key::Left), key(Key::L)}, 2.5}},
     4.0,
     false},
    // Marking the end at the play position goes back to the start at once; after the
    // third press time runs past the old end.
    {"TheThirdLClearsTheLoop",
     2.0,
     {{{key(Key::L)}, 1.0}, {{key(Key::L)}, 0.0}, {{key(Key::L)}, 1.5}},
     3.5,
     false},
};
INSTANTIATE_TEST_SUITE_P(Cases, TransportKeys, testing::ValuesIn(kTransportCases),
                         test::CaseName());

TEST_F(TransportKeys, OIsTheOverlaysAndNotTheTransports) {
  double wall = 0.0;
  SilentClock clock(20.0, [&] { return wall; });
  Transport transport(clock);
  clock.start();
  wall = 3.0;
  EXPECT_FALSE(transport.handle(key(Key::O)));
  EXPECT_EQ(clock.playPosition(), 3.0);
  EXPECT_FALSE(clock.isPaused());
}

TEST_F(TransportKeys, SpaceAtTheEndPlaysAgainFromZero) {
  double wall = 0.0;
  SilentClock clock(20.0, [&] { return wall; });
  Transport transport(clock);
  clock.start();
  wall = 25.0;
  ASSERT_FALSE(clock.isPlaying());
  transport.handle(key(Key::Space));
  EXPECT_TRUE(clock.isPlaying());
  EXPECT_EQ(clock.playPosition(), 0.0);
}

}  // namespace
}  // namespace halvik
