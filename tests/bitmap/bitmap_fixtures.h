// Small inline fixtures for the bitmap tests: a source bitmap with fixed pixels, pictures from
// ASCII, random buffers, and a stream payload writer.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "graph/stream_reader.h"

namespace halvik::test {

// A bitmap whose pixels are whatever the test puts there; computing keeps them.
class FixedBitmap : public BitmapOperator {
 public:
  FixedBitmap(int32_t width, int32_t height, Color fillColour = Color{0, 0, 0, 255})
      : BitmapOperator(width, height) {
    fill(fillColour);
  }
  int32_t typeId() const override { return 1001; }
  void compute() override { markClean(); }
  void prepareSize() override {}
  Color& at(int32_t x, int32_t y) { return bitmap().row(y)[x]; }
};

// Truncation toward zero to int32 for the plain reference versions of the kernels, written
// apart from the engine's own: values outside the int32 range, and NaN, give INT32_MIN.
inline int refTrunc(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return int(v);
}

// Pixel accessor for results.
inline Color pixelAt(const PixelBuffer& b, int32_t x, int32_t y) {
  return b.row(y)[x];
}

inline void fillRandom(PixelBuffer& b, std::mt19937& rng) {
  for (Color& p : b.pixels) {
    const uint32_t v = uint32_t(rng());
    p = Color::fromPacked(v);
  }
}

inline std::string describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
         ", " + std::to_string(c.a) + ")";
}

// First differing pixel of two buffers, as a message; empty when they are identical.
inline std::string firstDifference(const PixelBuffer& a, const PixelBuffer& b) {
  if (a.width != b.width || a.height != b.height) {
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  }
  if (a.pixels.size() != b.pixels.size()) return "pixel storage differs";
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (!(a.pixels[i] == b.pixels[i])) {
      const int32_t w = a.width > 0 ? a.width : 1;
      return "pixel (" + std::to_string(int32_t(i) % w) + ", " + std::to_string(int32_t(i) / w) +
             "): " + describe(a.pixels[i]) + " vs " + describe(b.pixels[i]);
    }
  }
  return {};
}

// Value record of mode 0 for a colour, an int and a vector of two ints.
inline void writeConstant(StreamWriter& w, Color c) {
  w.writeU8(0);
  w.writeU32(c.packed());
}
inline void writeConstant(StreamWriter& w, int32_t v) {
  w.writeU8(0);
  w.writeI32(v);
}

}  // namespace halvik::test
