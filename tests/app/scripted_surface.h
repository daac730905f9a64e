// A surface for the main loop's tests on the shared headless context: records the calls of a
// frame and the framebuffer bound at each swap, and hands out scripted key presses.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "platform/render_surface.h"
#include "support/gl_test_context.h"

namespace halvik::test {

class ScriptedSurface : public RenderSurface {
 public:
  void swapBuffers() override {
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    framebufferAtSwap.push_back(bound);
    calls.push_back("swap");
  }
  void pumpMessages() override { calls.push_back("pump"); }
  void waitForEvents(std::chrono::milliseconds) override { calls.push_back("wait"); }
  bool takeWindowEvents() override { return std::exchange(windowEvent, false); }
  SurfaceSize drawableSize() const override { return size; }
  bool nextKeyPress(KeyPress& press) override {
    if (keys.empty()) return false;
    press = keys.front();
    keys.pop_front();
    return true;
  }

  // Queues a key press for the next frame.
  void press(Key key, bool shift = false) { keys.push_back({key, shift}); }

  SurfaceSize size{kGlTestWidth, kGlTestHeight};
  std::deque<KeyPress> keys;
  bool windowEvent = false;  // pumpMessages saw one (the window was exposed, say)
  std::vector<std::string> calls;
  std::vector<GLint> framebufferAtSwap;
};

}  // namespace halvik::test
