// Fitting a frame into a drawable area of other proportions (see frame_fit.h).
#include "app/frame_fit.h"

#include <algorithm>

#include "platform/gl.h"
#include "render/effect_pass.h"

namespace halvik {

// Computes where a frame sits in an area of other proportions and moves the drawn pixels there.
// fitFrame yields the rectangle; place copies the frame from the back buffer's bottom left into a
// texture, clears the area and draws the texture at the rectangle. The texture lives from the
// first place to the destructor, growing when a larger frame arrives.
FrameRect fitFrame(SurfaceSize frame, SurfaceSize area) {
  if (frame.width <= 0 || frame.height <= 0 || area.width <= 0 || area.height <= 0) return {};
  // Compared as whole products: no rounding decides which side gets the bars.
  const int64_t wide = int64_t(area.width) * frame.height;
  const int64_t tall = int64_t(area.height) * frame.width;
  FrameRect rect{0, 0, area.width, area.height};
  if (wide > tall) {
    // Bars left and right: a 640x480 frame in 1920x1080 gives wide 921600 and tall 691200, so
    // width is 691440 / 480 = 1440 and x is 240. Adding half the divisor rounds to nearest, and
    // the minimum of 1 keeps a very thin frame from vanishing.
    rect.width = int(std::max<int64_t>(1, (tall + frame.height / 2) / frame.height));
  } else if (wide < tall) {
    rect.height = int(std::max<int64_t>(1, (wide + frame.width / 2) / frame.width));
  }
  rect.x = (area.width - rect.width) / 2;
  rect.y = (area.height - rect.height) / 2;
  return rect;
}

FramePlacer::~FramePlacer() {
  if (texture_ != 0) {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
  }
}

void FramePlacer::place(const FrameRect& rect, SurfaceSize area) {
  // Also takes the empty rectangle fitFrame returns for an empty size.
  if (rect.width <= 0 || rect.height <= 0) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::glUseProgram(0);
  gl::glActiveTexture(GL_TEXTURE0);

  if (texture_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Each side only grows, so a smaller frame later fills just the texture's lower left part.
  if (textureWidth_ < rect.width || textureHeight_ < rect.height) {
    textureWidth_ = std::max(textureWidth_, rect.width);
    textureHeight_ = std::max(textureHeight_, rect.height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth_, textureHeight_, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The quad covers as many pixels as the texels it shows, so nearest sampling copies them
    // unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glReadBuffer(GL_BACK);
  // Must come before the clear below, which wipes the frame from the back buffer.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, rect.width, rect.height);

  for (GLenum capability :
       {GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_FOG, GL_ALPHA_TEST, GL_SCISSOR_TEST,
        GL_STENCIL_TEST, GL_BLEND, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
    // State left by the frame's drawing would alter the copy; a scissor test, for one, would also
    // limit the clear.
    glDisable(capability);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, area.width, area.height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  glViewport(rect.x, rect.y, rect.width, rect.height);
  pushEffectMatrices();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Only the copied part is shown: a 1280 wide frame in a 1600 wide texture ends at u = 0.8.
  const float u = float(rect.width) / float(textureWidth_);
  const float v = float(rect.height) / float(textureHeight_);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(u, 0.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(u, v);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, v);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  popEffectMatrices();

  glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
  glPopAttrib();
}

}  // namespace halvik
