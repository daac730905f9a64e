// The SDL window: the multisample fallback order, and (on SDL's offscreen driver, which
// makes real GL contexts without a display) size, resize and the quit events.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/gl.h"
#include "platform/sdl_window.h"
#include "support/case_name.h"
#include "support/scoped_environment.h"

namespace halvik {
namespace {

struct SampleCase {
  const char* name;
  std::set<int> offered;     // sample counts the driver accepts
  int expected;              // what the window gets
  std::vector<int> queries;  // what is asked, in order
};

class SampleFallback : public testing::TestWithParam<SampleCase> {};

// The callback plays the driver: it records each count it is asked for and accepts those in
// `offered`. Comparing the record checks the order and also that asking stops at the first
// accepted count.
TEST_P(SampleFallback, AsksFourThenTwoThenNone) {
  const SampleCase& c = GetParam();
  std::vector<int> asked;
  const int samples = chooseSampleCount([&](int s) {
    asked.push_back(s);
    return c.offered.count(s) > 0;
  });
  EXPECT_EQ(samples, c.expected);
  EXPECT_EQ(asked, c.queries);
}

// With {0, 2} offered, 4 is refused and 2 accepted, so the queries are 4, 2 and the result is 2. A
// result of -1 means that even 0, a window without multisampling, was refused.
const SampleCase kSampleCases[] = {
    {"FourOffered", {0, 2, 4}, 4, {4}},       {"OnlyTwoAndNone", {0, 2}, 2, {4, 2}},
    {"SingleSampledOnly", {0}, 0, {4, 2, 0}}, {"FourButNotTwo", {0, 4}, 4, {4}},
    {"Nothing", {}, -1, {4, 2, 0}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SampleFallback, testing::ValuesIn(kSampleCases), test::CaseName());

// One window on SDL's offscreen video driver for all tests below: making a GL context on
// llvmpipe takes a good part of a second.
class OffscreenWindow : public testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 120;

  // googletest calls this once for each suite, so `QuitEvents`, which inherits it, gets a window
  // of its own. The result is only stored here; `SetUp` turns a failure into a failed test with
  // the window's error text.
  static void SetUpTestSuite() {
    // SDL reads this variable when its video part starts, so it has to be set before `create`; it
    // is needed only for the length of this function.
    const test::ScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
    DisplaySettings settings;
    settings.fullscreen = false;
    settings.screenWidth = kWidth;
    settings.screenHeight = kHeight;
    window_ = new SdlWindow;
    created_ = window_->create(settings);
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(created_) << window_->error();
    // The window outlives the single test, while a handler set by `QuitEvents` refers to a local
    // variable of its test. Clearing it keeps a later event from calling into a variable that is
    // gone.
    window_->setQuitHandler(nullptr);
  }

  // Static because googletest makes a new fixture object for each test, and all of them have to
  // reach the same window.
  static SdlWindow* window_;
  static bool created_;
};
SdlWindow* OffscreenWindow::window_ = nullptr;
bool OffscreenWindow::created_ = false;

TEST_F(OffscreenWindow, HasTheChosenSizeAMultisampledContextAndTheTitle) {
  EXPECT_EQ(window_->drawableSize().width, kWidth);
  EXPECT_EQ(window_->drawableSize().height, kHeight);
  EXPECT_EQ(window_->samples(), 4);
  EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "tavok::halvik");
  // Filled in the order x, y, width, height.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  EXPECT_EQ(gl::loadEntryPoints(&SdlWindow::procAddress), nullptr);
}

TEST_F(OffscreenWindow, AResizeSetsTheViewportToTheNewDrawableSize) {
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 150, 90);
  // The resize reaches the window as an event, so the viewport is read only after the messages
  // have been pumped.
  window_->pumpMessages();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 150);
  EXPECT_EQ(viewport[3], 90);
  // Puts the shared window back to its first size, which other tests expect, and pumps so that the
  // viewport follows.
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), kWidth, kHeight);
  window_->pumpMessages();
}

struct QuitCase {
  const char* name;
  SDL_Event event;
  bool quits;
};

SDL_Event keyDown(SDL_Keycode key) {
  // Zero-initialised, so the event has no modifiers and is not a repeat unless the caller sets
  // them.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}
SDL_Event quitEvent() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

// `OffscreenWindow` already derives from `testing::Test`, so only the parameter interface is
// added; `TestWithParam` would bring in a second `Test` base.
class QuitEvents : public OffscreenWindow, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitEvents, EndThePlayerOnlyOnEscapeOrClose) {
  int quits = 0;
  window_->setQuitHandler([&] { ++quits; });
  // A local copy, because the parameter is const and `SDL_PushEvent` takes a pointer to a
  // changeable event.
  SDL_Event event = GetParam().event;
  SDL_PushEvent(&event);
  window_->pumpMessages();
  // The handler counts its calls, so closing twice for one event would fail as well.
  EXPECT_EQ(quits, GetParam().quits ? 1 : 0);
}

const QuitCase kQuitCases[] = {
    {"Escape", keyDown(SDLK_ESCAPE), true},
    {"Close", quitEvent(), true},
    {"OtherKey", keyDown(SDLK_SPACE), false},
};
INSTANTIATE_TEST_SUITE_P(Cases, QuitEvents, testing::ValuesIn(kQuitCases), test::CaseName());

SDL_Event keyDown(SDL_Keycode key, Uint16 modifiers, bool repeat) {
  SDL_Event e = keyDown(key);
  e.key.keysym.mod = modifiers;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Eleven events go in and nine presses come out: the repeated Space and the X are dropped. Left
// and right Shift both have to arrive as the same `shift` flag, and the repeated Left arrow has to
// stay.
TEST_F(OffscreenWindow, QueuesThePlayersKeysInOrderWithShift) {
  for (const SDL_Event& e :
       {keyDown(SDLK_SPACE, 0, false), keyDown(SDLK_RIGHT, KMOD_LSHIFT, false),
        keyDown(SDLK_LEFT, 0, true), keyDown(SDLK_SPACE, 0, true), keyDown(SDLK_x, 0, false),
        keyDown(SDLK_PAGEUP, 0, false), keyDown(SDLK_PAGEDOWN, KMOD_RSHIFT, false),
        keyDown(SDLK_HOME, 0, false), keyDown(SDLK_l, 0, false), keyDown(SDLK_o, 0, false),
        keyDown(SDLK_s, 0, false)}) {
    SDL_Event event = e;
    SDL_PushEvent(&event);
  }
  window_->pumpMessages();
  std::vector<std::pair<Key, bool>> pressed;
  KeyPress press;
  while (window_->nextKeyPress(press)) pressed.emplace_back(press.key, press.shift);
  // A held arrow repeats; a held Space does not toggle again; other keys are not queued.
  const std::vector<std::pair<Key, bool>> expected = {
      {Key::Space, false},  {Key::Right, true},    {Key::Left, false},
      {Key::PageUp, false}, {Key::PageDown, true}, {Key::Home, false},
      {Key::L, false},      {Key::O, false},       {Key::S, false}};
  EXPECT_EQ(pressed, expected);
}

// Twenty Right presses are followed by twenty Left ones, so a queue that threw out its oldest
// entries would give some Left presses. Only Right may come out, which means that the queue may
// hold at most 20; its exact size is left open.
TEST_F(OffscreenWindow, AFullQueueDropsTheNewestPresses) {
  for (int i = 0; i < 40; ++i) {
    SDL_Event event = keyDown(i < 20 ? SDLK_RIGHT : SDLK_LEFT, 0, false);
    SDL_PushEvent(&event);
  }
  window_->pumpMessages();
  int presses = 0;
  KeyPress press;
  // Reading until the queue is empty also leaves nothing behind for the next test on the shared
  // window.
  while (window_->nextKeyPress(press)) {
    EXPECT_EQ(press.key, Key::Right);
    ++presses;
  }
  EXPECT_GT(presses, 0);
  EXPECT_LT(presses, 40);
}

TEST_F(OffscreenWindow, FTogglesFullscreenAndBack) {
  // The test depends on starting in a window: from fullscreen the first F would switch the other
  // way.
  ASSERT_FALSE(window_->isFullscreen());
  SDL_Event f = keyDown(SDLK_f);
  SDL_PushEvent(&f);
  window_->pumpMessages();
  EXPECT_TRUE(window_->isFullscreen());
  KeyPress press;
  EXPECT_FALSE(window_->nextKeyPress(press)) << "F is the window's own key";
  // SDL copies an event when it is pushed, so the same object can be sent again.
  SDL_PushEvent(&f);
  window_->pumpMessages();
  EXPECT_FALSE(window_->isFullscreen());
  // The switch itself happens inside the pump above, so size events it causes can still be
  // waiting. One more round takes them in before the size is compared.
  window_->pumpMessages();
  EXPECT_EQ(window_->drawableSize().width, kWidth);
  EXPECT_EQ(window_->drawableSize().height, kHeight);
}

}  // namespace
}  // namespace halvik
