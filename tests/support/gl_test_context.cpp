/*
 * Keeps one headless GL context in function statics for the rest of the process and inspects its
 * state for tests. useGlTestContext has to return true first, because the pixel readers and the
 * object count work on whatever context is current. Pixel reads leave the pack alignment at 1.
 */
#include "support/gl_test_context.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/gl.h"
#include "platform/headless_context.h"

namespace halvik::test {

bool useGlTestContext() {
  static std::unique_ptr<HeadlessContext> context;
  static std::string failure;
  // A failure that left an error text is kept, so later calls report it again without another
  // attempt.
  if (!context && failure.empty()) {
    auto created = std::make_unique<HeadlessContext>();
    if (created->create(kGlTestWidth, kGlTestHeight)) {
      context = std::move(created);
    } else {
      failure = created->error();
    }
  }
  if (!context) {
    ADD_FAILURE() << "no headless GL context: " << failure;
    return false;
  }
  context->makeCurrent();
  gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, kGlTestWidth, kGlTestHeight);
  return true;
}

Color readPixel(int x, int y) {
  Color c;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &c);
  return c;
}

std::vector<Color> readPixels(int x, int y, int w, int h) {
  std::vector<Color> pixels(size_t(w) * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

GlObjectCounts countGlObjects() {
  constexpr GLuint kHighestName = 4096;
  static const auto isProgram =
      reinterpret_cast<PFNGLISPROGRAMPROC>(eglGetProcAddress("glIsProgram"));
  static const auto isShader = reinterpret_cast<PFNGLISSHADERPROC>(eglGetProcAddress("glIsShader"));
  GlObjectCounts n;
  // Name 0 is never an object. Names above kHighestName go uncounted, as do textures and
  // framebuffers generated but never bound.
  for (GLuint name = 1; name <= kHighestName; ++name) {
    n.textures += glIsTexture(name) == GL_TRUE;
    n.framebuffers += gl::glIsFramebuffer(name) == GL_TRUE;
    n.programs += isProgram(name) == GL_TRUE;
    n.shaders += isShader(name) == GL_TRUE;
  }
  return n;
}

}  // namespace halvik::test
