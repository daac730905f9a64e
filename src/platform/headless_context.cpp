/*
 * Creates an OpenGL or OpenGL ES context that draws into an off-screen EGL pbuffer on Mesa's
 * surfaceless platform, so no display server is needed. Both create() overloads end in
 * createOfKind(), which first drops what the object held and, on success, leaves the new context
 * current together with its gl::ContextRecord. EGL's current context and the gl layer's current
 * record have to change together, which makeCurrent() and destroy() take care of. A failed
 * creation leaves its reason in error_. The makeHeadlessContext() functions try multisampling
 * first and then go without.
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

// eglGetError() reports on the latest EGL call of the thread and resets the code, so call this
// before any other EGL function once something has failed.
std::string eglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, eglGetError());
  return text;
}
}  // namespace

HeadlessContext::~HeadlessContext() {
  destroy();
}

// Works on a half-built object too, since each handle is checked and a null display means there is
// nothing to do. The display is not terminated: EGL returns the same one for the same platform, so
// other contexts may be using it.
void HeadlessContext::destroy() {
  if (display_ == nullptr) return;
  EGLDisplay display = display_;
  // Another context current now is current again afterwards.
  const EGLContext previousContext = eglGetCurrentContext();
  // These and the record are read now because makeCurrent() below replaces them.
  const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
  gl::ContextRecord* previousRecord = gl::currentRecord();
  const bool another = previousContext != EGL_NO_CONTEXT && previousContext != context_;
  // What the render layers keep for the context goes while it is still current.
  if (context_ != nullptr && record_.attachment != nullptr) {
    makeCurrent();
    record_.attachment.reset();
  }
  // EGL puts off destroying a context or surface that is still current, so both are released
  // first.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != nullptr) eglDestroyContext(display, context_);
  if (surface_ != nullptr) eglDestroySurface(display, surface_);
  context_ = nullptr;
  surface_ = nullptr;
  display_ = nullptr;
  if (another) {
    eglMakeCurrent(display, previousDraw, previousRead, previousContext);
    // The record can still be this object's own although another EGL context is current. It is
    // about to go away, so null takes its place.
    gl::makeRecordCurrent(previousRecord == &record_ ? nullptr : previousRecord, eglProc);
  } else {
    gl::makeRecordCurrent(nullptr, eglProc);
  }
}

// Each attempt overwrites error_, so the reasons are gathered here and joined: two failures read
// "name: reason; name: reason".
bool HeadlessContext::create(int width, int height, int samples) {
  std::string errors;
  for (const gl::ContextApi api : gl::contextApisToTry()) {
    if (createOfKind(width, height, samples, api)) return true;
    if (!errors.empty()) errors += "; ";
    errors += std::string(gl::contextApiName(api)) + ": " + error_;
  }
  error_ = errors;
  return false;
}

bool HeadlessContext::create(int width, int height, int samples, gl::ContextApi api) {
  return createOfKind(width, height, samples, api);
}

// On failure, whatever was already made stays in the members until destroy() runs, either at the
// next attempt or in the destructor.
bool HeadlessContext::createOfKind(int width, int height, int samples, gl::ContextApi api) {
  destroy();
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
  // Stored only once the display is initialized, so destroy() never works on one that failed to
  // open.
  display_ = display;
  const bool es = api == gl::ContextApi::Es;
  // Color, depth, stencil and sample sizes are minimums, so the driver may choose a larger
  // configuration. With `samples` 4 the last two pairs ask for 1 buffer and 4 samples, with 0 for
  // neither.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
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
  // eglChooseConfig() also succeeds when nothing matches, so the count has to be checked as well.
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
  // eglCreateContext() makes a context for the API bound at that moment, so this has to come
  // first. Compatibility and core contexts both use the desktop API.
  eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
  // A compatibility context as the driver makes it by default; core 3.3 and ES 3.0 asked
  // for by version (the driver may give a later one).
  const EGLint coreAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                 EGL_NONE};
  const EGLint* contextAttributes = api == gl::ContextApi::Core ? coreAttributes
                                    : es                        ? esAttributes
                                                                : nullptr;
  context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context_ == EGL_NO_CONTEXT) {
    context_ = nullptr;
    error_ = eglErrorText("eglCreateContext");
    return false;
  }
  // The context has to be current before the entry points are loaded for it, and record_ becomes
  // the current record only once loading has succeeded.
  eglMakeCurrent(display_, surface_, surface_, context_);
  if (const char* missing = gl::loadEntryPoints(eglProc, api, &record_)) {
    error_ = std::string("the OpenGL driver lacks ") + missing;
    return false;
  }
  gl::makeRecordCurrent(&record_, eglProc);
  glViewport(0, 0, width, height);
  return true;
}

// Needs a successful create(). Switching only the EGL context would leave the gl layer working
// with another context's record.
void HeadlessContext::makeCurrent() {
  eglMakeCurrent(display_, surface_, surface_, context_);
  gl::makeRecordCurrent(&record_, eglProc);
}

// EGL defines this as having no effect on a pbuffer, so the drawn picture stays where it is.
void HeadlessContext::swapBuffers() {
  eglSwapBuffers(display_, surface_);
}

// Tries 4 samples, then none, each with a fresh object. When both fail, `error` holds the reason
// of the second attempt. When only the first fails, its text remains in `error` despite the
// success, so callers must test the pointer.
std::unique_ptr<HeadlessContext> makeHeadlessContext(int width, int height, std::string& error) {
  for (int samples : {4, 0}) {
    auto context = std::make_unique<HeadlessContext>();
    if (context->create(width, height, samples)) return context;
    error = context->error();
  }
  return nullptr;
}

// The same two attempts for one given API, without falling back to another kind of context.
std::unique_ptr<HeadlessContext> makeHeadlessContext(int width, int height, gl::ContextApi api,
                                                     std::string& error) {
  for (int samples : {4, 0}) {
    auto context = std::make_unique<HeadlessContext>();
    if (context->create(width, height, samples, api)) return context;
    error = context->error();
  }
  return nullptr;
}

}  // namespace halvik
