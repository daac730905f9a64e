// RenderSurface: what the player's drawing path needs of whatever it draws into: the SDL
// window on screen, or the headless EGL pbuffer of exports, screenshots and tests. Framebuffer
// 0 is the surface in both cases.
#pragma once

namespace halvik {

struct SurfaceSize {
  int width = 0;
  int height = 0;
};

class RenderSurface {
 public:
  virtual ~RenderSurface() = default;
  // Presents the back buffer.
  virtual void swapBuffers() = 0;
  // Handles every waiting window event without waiting for new ones. Escape and closing the
  // window end the process here.
  virtual void pumpMessages() = 0;
  // The size of the drawable area in pixels.
  virtual SurfaceSize drawableSize() const = 0;
};

}  // namespace halvik
