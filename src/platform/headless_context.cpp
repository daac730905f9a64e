/*
 * Brings up OpenGL in a fixed order: display, configuration, pbuffer, context, make current, entry
 * points. Each handle goes into a member once it is usable, so create() can return at any failing
 * step with the reason in error_ and leave the cleanup to the destructor. makeHeadlessContext runs
 * the sequence on a fresh object for each sample count it tries.
 */
#include "platform/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "platform/gl.h"

namespace halvik {

namespace {
void* eglProc(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// eglGetError also resets the thread's error, so this has to run before any further EGL call or
// the code is lost.
std::string eglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, eglGetError());
  return text;
}
}  // namespace

HeadlessContext::~HeadlessContext() {
  // display_ is set only after eglInitialize succeeds, so null means create() made nothing to
  // release.
  if (display_ == nullptr) return;
  EGLDisplay display = display_;
  // A context or surface that is still current is only marked for deletion, so both are released
  // first.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != nullptr) eglDestroyContext(display, context_);
  if (surface_ != nullptr) eglDestroySurface(display, surface_);
}

bool HeadlessContext::create(int width, int height, int samples) {
  width_ = width;
  height_ = height;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    error_ = "EGL has no eglGetPlatformDisplayEXT (install Mesa's EGL: libegl1-mesa)";
    return false;
  }
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    error_ = eglErrorText("opening Mesa's surfaceless EGL display");
    return false;
  }
  display_ = display;
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_DEPTH_SIZE,
                                     24,
                                     EGL_STENCIL_SIZE,
                                     8,
                                     EGL_SAMPLE_BUFFERS,
                                     samples > 0 ? 1 : 0,
                                     EGL_SAMPLES,
                                     samples,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  // Having no match is not an error for eglChooseConfig, hence the test of found. With samples 4
  // this is where a driver without multisampling drops out.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &found) || found == 0) {
    error_ = "no EGL pbuffer configuration with RGBA8, depth 24 and stencil 8";
    return false;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface_ == EGL_NO_SURFACE) {
    surface_ = nullptr;
    error_ = eglErrorText("eglCreatePbufferSurface");
    return false;
  }
  // The bound API starts as OpenGL ES on each thread; without this, eglCreateContext would ask for
  // an ES context.
  eglBindAPI(EGL_OPENGL_API);
  context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context_ == EGL_NO_CONTEXT) {
    context_ = nullptr;
    error_ = eglErrorText("eglCreateContext");
    return false;
  }
  makeCurrent();
  // Returns the name of an entry point it could not load, or null when all were found.
  if (const char* missing = gl::loadEntryPoints(eglProc)) {
    error_ = std::string("the OpenGL driver lacks ") + missing;
    return false;
  }
  glViewport(0, 0, width, height);
  return true;
}

void HeadlessContext::makeCurrent() {
  eglMakeCurrent(display_, surface_, surface_, context_);
}

void HeadlessContext::swapBuffers() {
  eglSwapBuffers(display_, surface_);
}

std::unique_ptr<HeadlessContext> makeHeadlessContext(int width, int height, std::string& error) {
  // A failed attempt leaves its text in error even when the single-sampled one then succeeds, so
  // callers must test the returned pointer.
  for (int samples : {4, 0}) {
    auto context = std::make_unique<HeadlessContext>();
    if (context->create(width, height, samples)) return context;
    error = context->error();
  }
  return nullptr;
}

}  // namespace halvik
