// The player's SDL2 window and GL context (see sdl_window.h).
#include "platform/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gl.h"

namespace halvik {

namespace {
constexpr const char* kTitle = "tavok::halvik";
constexpr int kSampleCounts[] = {4, 2, 0};

std::string sdlError(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

struct KeyBinding {
  SDL_Keycode code;
  Key key;
  bool repeats;  // held down, the key acts again
};
constexpr KeyBinding kKeyBindings[] = {
    {SDLK_SPACE, Key::Space, false},
    {SDLK_LEFT, Key::Left, true},
    {SDLK_RIGHT, Key::Right, true},
    {SDLK_PAGEUP, Key::PageUp, true},
    {SDLK_PAGEDOWN, Key::PageDown, true},
    {SDLK_HOME, Key::Home, false},
    {SDLK_l, Key::L, false},
    {SDLK_o, Key::O, false},
    {SDLK_s, Key::S, false},
};
}  // namespace

int chooseSampleCount(const SampleFormatQuery& tryFormat) {
  for (int samples : kSampleCounts) {
    if (tryFormat(samples)) return samples;
  }
  return -1;
}

void exitPlayerNow() {
  SDL_Quit();
  std::_Exit(0);
}

// The video system stays up for the process: starting it again for a later window costs
// a display connection.
SdlWindow::~SdlWindow() {
  destroy();
}

void SdlWindow::destroy() {
  // What the render layers keep for the context goes while it is still current.
  if (context_ != nullptr && record_.attachment != nullptr) {
    SDL_GL_MakeCurrent(window_, context_);
    record_.attachment.reset();
  }
  if (gl::currentRecord() == &record_) gl::makeRecordCurrent(nullptr, procAddress);
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

bool SdlWindow::tryFormat(const DisplaySettings& settings, int samples, gl::ContextApi api) {
  destroy();
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  // The specified path draws with the fixed-function pipeline of a compatibility context;
  // the shader path asks for OpenGL 3.3 core or OpenGL ES 3.0.
  switch (api) {
    case gl::ContextApi::Compatibility:
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
      break;
    case gl::ContextApi::Core:
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      break;
    case gl::ContextApi::Es:
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
      break;
  }
  // Hidden until the display mode and the size are right, so no wrong frame flashes.
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             settings.screenWidth, settings.screenHeight,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error_ = sdlError("window: cannot create an OpenGL window");
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    error_ = sdlError(
        (std::string("window: cannot create an OpenGL ") + gl::contextApiName(api) + " context")
            .c_str());
    destroy();
    return false;
  }
  if (const char* missing = gl::loadEntryPoints(procAddress, api, &record_)) {
    error_ = std::string("window: the OpenGL driver's ") + gl::contextApiName(api) +
             " context lacks " + missing;
    destroy();
    return false;
  }
  return true;
}

bool SdlWindow::create(const DisplaySettings& settings) {
  if (settings.screenWidth <= 0 || settings.screenHeight <= 0) {
    error_ = "window: the size must be positive";
    return false;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = sdlError("window: cannot start the video system");
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; playing into them would
  // look like success. They are used only when asked for by name (as the tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error_ = "window: no display found; export the demo headless with --export FILE.mkv";
    return false;
  }
  // The first kind of context the renderer choice allows that the driver offers.
  std::string errors;
  samples_ = -1;
  for (const gl::ContextApi api : gl::contextApisToTry()) {
    samples_ = chooseSampleCount([&](int samples) { return tryFormat(settings, samples, api); });
    if (samples_ >= 0) break;
    if (!errors.empty()) errors += "; ";
    errors += error_;
  }
  if (samples_ < 0) {
    samples_ = 0;
    error_ = errors;
    return false;
  }

  startedFullscreen_ = settings.fullscreen;
  fullscreenFlag_ = 0;
  coveringDisplay_ = false;
  keyCount_ = 0;
  note_.clear();
  if (settings.fullscreen) {
    if (!enterFullscreen(settings)) {
      // Not even a window covering the display: a window is still better than no demo.
      note_ = "window: cannot go fullscreen (" + note_ + "); playing in a window";
      startedFullscreen_ = false;
      SDL_ShowWindow(window_);
    } else {
      SDL_ShowCursor(SDL_DISABLE);
      SDL_ShowWindow(window_);
      if (fullscreenFlag_ == SDL_WINDOW_FULLSCREEN_DESKTOP) settleOnTheDesktop();
    }
  } else {
    SDL_ShowWindow(window_);
    // The chosen size is the outer size: the caption and borders come out of it.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
      const int width = settings.screenWidth - left - right;
      const int height = settings.screenHeight - top - bottom;
      if (width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
      int x = 0, y = 0;
      SDL_GetWindowPosition(window_, &x, &y);
      SDL_SetWindowPosition(window_, x, top);
    }
  }
  SDL_GL_MakeCurrent(window_, context_);
  gl::makeRecordCurrent(&record_, procAddress);
  // Pacing comes from the buffer swap; without vertical sync frames are simply drawn back
  // to back.
  SDL_GL_SetSwapInterval(1);
  const SurfaceSize size = drawableSize();
  glViewport(0, 0, size.width, size.height);
  return true;
}

// The display mode nearest the chosen size; else fullscreen on the desktop's own mode (no
// switch), and where even that fails a borderless window covering the display.
bool SdlWindow::enterFullscreen(const DisplaySettings& settings) {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  const std::string asked =
      std::to_string(settings.screenWidth) + "x" + std::to_string(settings.screenHeight);
  std::string why;
  SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, settings.screenWidth, settings.screenHeight, 0,
                         nullptr};
  SDL_DisplayMode mode;
  if (SDL_GetClosestDisplayMode(display, &wanted, &mode) == nullptr) {
    why = "the display offers no mode near " + asked;
  } else if (SDL_SetWindowDisplayMode(window_, &mode) != 0 ||
             SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
    why = std::string("the display mode cannot be switched to ") + asked + " (" + SDL_GetError() +
          ")";
  } else {
    fullscreenFlag_ = SDL_WINDOW_FULLSCREEN;
    return true;
  }
  SDL_DisplayMode desktop{};
  const std::string desktopSize = SDL_GetDesktopDisplayMode(display, &desktop) == 0
                                      ? std::to_string(desktop.w) + "x" + std::to_string(desktop.h)
                                      : std::string("size");
  note_ = why + ": fullscreen at the desktop's " + desktopSize + ", the " + asked +
          " picture scaled to fit";
  // On X11, SDL's fullscreen on the desktop's mode needs a window manager to take effect (and
  // reports the display's size either way); a borderless window covering the display needs
  // none, and window managers show it as fullscreen. Elsewhere (Wayland) the compositor
  // grants fullscreen.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
  if (!x11 && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    fullscreenFlag_ = SDL_WINDOW_FULLSCREEN_DESKTOP;
    return true;
  }
  if (coverDisplay()) return true;
  note_ = why;
  return false;
}

// Fullscreen on the desktop's mode is the window manager's to grant, and it may take a
// moment; where no window manager runs, nobody does. The window then covers the display by
// itself.
void SdlWindow::settleOnTheDesktop() {
  SDL_Rect display;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) {
    return;
  }
  for (int waited = 0; waited < 1000; waited += 10) {  // milliseconds
    SDL_PumpEvents();
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width == display.w && height == display.h) return;
    SDL_Delay(10);
  }
  SDL_SetWindowFullscreen(window_, 0);
  fullscreenFlag_ = 0;
  coverDisplay();
}

bool SdlWindow::coverDisplay() {
  SDL_Rect display;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) {
    return false;
  }
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
  coveringDisplay_ = true;
  return true;
}

void SdlWindow::swapBuffers() {
  if (window_ != nullptr) SDL_GL_SwapWindow(window_);
}

void SdlWindow::pumpMessages() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    const bool escape = event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
    const bool closed = event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT &&
                                                   event.window.event == SDL_WINDOWEVENT_CLOSE);
    if (escape || closed) {
      if (onQuit_) {
        onQuit_();
        continue;
      }
      exitPlayerNow();
    }
    // Any window event may have spoiled or resized the picture: a paused player draws again.
    if (event.type == SDL_WINDOWEVENT) windowEvents_ = true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      const SurfaceSize size = drawableSize();
      glViewport(0, 0, size.width, size.height);
    }
    if (event.type != SDL_KEYDOWN) continue;
    const SDL_Keycode code = event.key.keysym.sym;
    if (code == SDLK_f && event.key.repeat == 0) {
      toggleFullscreen();
      continue;
    }
    for (const KeyBinding& binding : kKeyBindings) {
      if (binding.code != code || (event.key.repeat != 0 && !binding.repeats)) continue;
      queueKey({binding.key, (event.key.keysym.mod & KMOD_SHIFT) != 0});
    }
  }
}

void SdlWindow::waitForEvents(std::chrono::milliseconds timeout) {
  // The event stays in the queue for pumpMessages.
  SDL_WaitEventTimeout(nullptr, int(timeout.count()));
}

// A full queue drops the newest presses: nobody presses sixteen keys within one frame.
void SdlWindow::queueKey(const KeyPress& press) {
  if (keyCount_ == kKeyQueueSize) return;
  keys_[(firstKey_ + keyCount_) % kKeyQueueSize] = press;
  ++keyCount_;
}

bool SdlWindow::nextKeyPress(KeyPress& press) {
  if (keyCount_ == 0) return false;
  press = keys_[firstKey_];
  firstKey_ = (firstKey_ + 1) % kKeyQueueSize;
  --keyCount_;
  return true;
}

bool SdlWindow::isFullscreen() const {
  if (window_ == nullptr) return false;
  return coveringDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

// A window that started fullscreen goes back to its display mode. A window that started as
// a window becomes a borderless one covering its display: that needs no mode switch and,
// unlike the window manager's fullscreen state, works where no window manager runs.
void SdlWindow::toggleFullscreen() {
  if (window_ == nullptr) return;
  const bool leaving = isFullscreen();
  if (startedFullscreen_ && fullscreenFlag_ != 0) {
    if (SDL_SetWindowFullscreen(window_, leaving ? 0 : fullscreenFlag_) != 0) return;
  } else if (leaving) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    coveringDisplay_ = false;
  } else if (!coverDisplay()) {
    return;
  }
  SDL_ShowCursor(leaving ? SDL_ENABLE : SDL_DISABLE);
  const SurfaceSize size = drawableSize();
  glViewport(0, 0, size.width, size.height);
}

void SdlWindow::setVerticalSync(bool on) {
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

SurfaceSize SdlWindow::drawableSize() const {
  SurfaceSize size;
  if (window_ != nullptr) SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
  return size;
}

void* SdlWindow::procAddress(const char* name) {
  return SDL_GL_GetProcAddress(name);
}

}  // namespace halvik
