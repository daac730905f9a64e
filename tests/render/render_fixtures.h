// Small fixtures for the render tests: a render operator that serves a known image as a GL
// texture, image builders and texture read-back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/value_types.h"
#include "platform/gl.h"
#include "render/offscreen_target.h"
#include "render/render_operator.h"

namespace halvik::test {

// Pixels of an image, rows bottom first as GL stores them.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Color> pixels;

  Color at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Image makeImage(int32_t w, int32_t h, const std::function<Color(int32_t, int32_t)>& f) {
  Image image{w, h, {}};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) image.pixels.push_back(f(x, y));
  }
  return image;
}

inline Image uniformImage(int32_t w, int32_t h, Color c) {
  return makeImage(w, h, [c](int32_t, int32_t) { return c; });
}

// A render operator whose result is a fixed image uploaded once (linear filter, clamped
// to the edge like the offscreen targets).
class TextureSource : public RenderOperator {
 public:
  explicit TextureSource(const Image& image) : size_{image.width, image.height} {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~TextureSource() override { glDeleteTextures(1, &texture_); }

  int32_t typeId() const override { return 9001; }
  void compute() override {
    ++computeCount;
    markClean();
  }
  uint32_t outputTexture() const override { return texture_; }
  Int2 outputSize() const override { return size_; }

  int computeCount = 0;

 private:
  uint32_t texture_ = 0;
  Int2 size_;
};

// Level 0 of a texture, rows bottom first.
inline Image readTexture(uint32_t texture) {
  Image image;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return image;
}

// Clears what is bound to black and draws a white triangle with a slanted edge over it, all
// state as it was afterwards.
inline void drawSlantedTriangle() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glPushMatrix();
    glLoadIdentity();
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(255, 255, 255, 255);
  glBegin(GL_TRIANGLES);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(-1.0f, 0.3f);
  glEnd();
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION}) {
    glMatrixMode(mode);
    glPopMatrix();
  }
  glPopAttrib();
}

// Pixels neither black nor white: along the triangle's edge, those only multisampling blends.
inline int blendedPixels(const Image& image) {
  int blended = 0;
  for (const Color& c : image.pixels) blended += c.r > 0 && c.r < 255;
  return blended;
}

// The triangle drawn into the target and resolved; the blended pixels of its texture. Leaves
// GL_MULTISAMPLE as bindTarget and resolveTarget leave it.
inline int blendedEdgePixels(OffscreenTarget& target) {
  bindTarget(target);
  drawSlantedTriangle();
  resolveTarget(target);
  return blendedPixels(readTexture(target.colorTexture.name()));
}

// Channel-wise comparison with a tolerance for 8-bit rounding in the rasteriser.
inline testing::AssertionResult colorNear(Color actual, Color expected, int tolerance = 1) {
  const int d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                    actual.a - expected.a};
  for (int v : d) {
    if (std::abs(v) > tolerance) {
      return testing::AssertionFailure()
             << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
             << int(actual.a) << "), expected (" << int(expected.r) << ", " << int(expected.g)
             << ", " << int(expected.b) << ", " << int(expected.a) << ")";
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace halvik::test
