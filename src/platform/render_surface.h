// RenderSurface: what the player's drawing path needs of whatever it draws into: the SDL
// window on screen, or the headless EGL pbuffer of exports, screenshots and tests. Framebuffer
// 0 is the surface in both cases.
#pragma once

#include <chrono>
#include <cstdint>

namespace halvik {

struct SurfaceSize {
  int width = 0;
  int height = 0;

  bool operator==(const SurfaceSize&) const = default;
};

// The keys the player acts on beyond those the window handles itself (Escape, F).
enum class Key : uint8_t { Space, Left, Right, PageUp, PageDown, Home, L, O, S };

struct KeyPress {
  Key key = Key::Space;
  bool shift = false;
};

class RenderSurface {
 public:
  virtual ~RenderSurface() = default;
  // Presents the back buffer.
  virtual void swapBuffers() = 0;
  // Handles every waiting window event without waiting for new ones. Escape and closing the
  // window end the process here.
  virtual void pumpMessages() = 0;
  // Waits until an event arrives or timeout has passed (a paused or finished player has
  // nothing to draw until then). Surfaces without events return at once.
  virtual void waitForEvents(std::chrono::milliseconds timeout) { (void)timeout; }
  // True when pumpMessages saw something that changes what the window shows (exposed,
  // resized, shown again) since the last call, which clears it.
  virtual bool takeWindowEvents() { return false; }
  // The size of the drawable area in pixels.
  virtual SurfaceSize drawableSize() const = 0;
  // The next key press pumpMessages collected and left to the caller, oldest first; false
  // when none is waiting. Surfaces without a keyboard have none.
  virtual bool nextKeyPress(KeyPress& press) {
    (void)press;
    return false;
  }
};

}  // namespace halvik
