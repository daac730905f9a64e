// HeadlessContext: an OpenGL context on an EGL pbuffer of Mesa's surfaceless platform, with
// no X server. Framebuffer 0 is the pbuffer, so the engine's drawing path (which binds
// framebuffer 0 for the window) draws into it and glReadPixels reads it back. Used by the
// exporter, screenshots and tests.
#pragma once

#include <memory>
#include <string>

#include "platform/gl_context.h"
#include "platform/render_surface.h"

namespace halvik {

class HeadlessContext : public RenderSurface {
 public:
  HeadlessContext() = default;
  ~HeadlessContext() override;
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  // Creates the context (samples 0 for a single-sampled pbuffer) of the first kind the
  // renderer choice allows that the driver offers (gl::contextApisToTry), makes it current
  // and loads the entry points. On failure returns false and error() says why.
  bool create(int width, int height, int samples = 0);
  // The same for a context of one kind.
  bool create(int width, int height, int samples, gl::ContextApi api);
  gl::ContextApi api() const { return record_.facts.api; }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // eglSwapBuffers: a no-op for pbuffers, kept so the drawing path is the window's.
  void swapBuffers() override;
  // A pbuffer has no events.
  void pumpMessages() override {}
  SurfaceSize drawableSize() const override { return {width_, height_}; }
  void makeCurrent();

 private:
  bool createOfKind(int width, int height, int samples, gl::ContextApi api);
  void destroy();

  gl::ContextRecord record_;
  void* display_ = nullptr;
  void* surface_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::string error_;
};

// A current context multisampled like the player's window (4 samples) when the driver offers
// it, else single-sampled; null, with error saying why, when none can be made.
std::unique_ptr<HeadlessContext> makeHeadlessContext(int width, int height, std::string& error);
// The same for a context of one kind.
std::unique_ptr<HeadlessContext> makeHeadlessContext(int width, int height, gl::ContextApi api,
                                                     std::string& error);

}  // namespace halvik
