// SdlWindow: the player's one window and its OpenGL context, made with SDL2. Windowed (the
// chosen outer size, with a caption) or fullscreen (a real display-mode switch to the chosen
// size, cursor hidden). The context is double-buffered RGBA with 24-bit depth and 8-bit
// stencil, multisampled with 4 samples when the driver offers it, else 2, else none.
//
// Escape or closing the window ends the process at once with exit code 0, in any phase, from
// pumpMessages; F switches between the window and fullscreen. The player's other keys are
// queued for nextKeyPress. Not for tests that need pixels: those use the headless context.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/display_settings.h"
#include "platform/gl_context.h"
#include "platform/render_surface.h"

struct SDL_Window;

namespace halvik {

// Tries to make the window and its context with this many samples per pixel (0: single
// sampled); true when it worked.
using SampleFormatQuery = std::function<bool(int samples)>;

// Asks for 4 samples, then 2, then none; returns the first count the query accepts, -1 when
// it accepts none.
int chooseSampleCount(const SampleFormatQuery& tryFormat);

// Ends the process with exit code 0 after giving the display mode, cursor and audio device
// back (SDL_Quit). Nothing else is torn down.
[[noreturn]] void exitPlayerNow();

class SdlWindow : public RenderSurface {
 public:
  SdlWindow() = default;
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Creates the window for the settings and makes its context current. On failure returns
  // false and error() says why. Fullscreen always starts: where the display offers no mode
  // near the chosen size, or cannot switch modes at all, the window covers the display at the
  // desktop's own mode and note() says so in one line (the player then fits the frame in).
  bool create(const DisplaySettings& settings);
  const std::string& error() const { return error_; }
  const std::string& note() const { return note_; }
  // Samples per pixel of the window's context (0, 2 or 4).
  int samples() const { return samples_; }

  void swapBuffers() override;
  void pumpMessages() override;
  void waitForEvents(std::chrono::milliseconds timeout) override;
  bool takeWindowEvents() override { return std::exchange(windowEvents_, false); }
  SurfaceSize drawableSize() const override;
  bool nextKeyPress(KeyPress& press) override;

  // Between the window and fullscreen: the display mode chosen at start when the window
  // started fullscreen, else a borderless window covering the display (no mode switch).
  void toggleFullscreen();
  bool isFullscreen() const;
  // Presents without waiting for the display's refresh (benchmarks), or with it (the default).
  void setVerticalSync(bool on);

  // What Escape and closing the window do; exitPlayerNow unless replaced (tests).
  void setQuitHandler(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }

  // SDL_GL_GetProcAddress, the entry-point loader for this window's context.
  static void* procAddress(const char* name);

 private:
  bool tryFormat(const DisplaySettings& settings, int samples, gl::ContextApi api);
  void destroy();
  void queueKey(const KeyPress& press);
  bool enterFullscreen(const DisplaySettings& settings);
  bool coverDisplay();
  void settleOnTheDesktop();

  static constexpr int kKeyQueueSize = 16;

  gl::ContextRecord record_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int samples_ = 0;
  bool startedFullscreen_ = false;
  uint32_t fullscreenFlag_ = 0;  // SDL's flag for the fullscreen the window started in
  bool coveringDisplay_ = false;
  struct {
    int x = 0, y = 0, w = 0, h = 0;
  } windowed_;  // the window's place before it covered the display
  KeyPress keys_[kKeyQueueSize];
  int firstKey_ = 0;
  int keyCount_ = 0;
  std::function<void()> onQuit_;
  bool windowEvents_ = false;
  std::string error_;
  std::string note_;
};

}  // namespace halvik
