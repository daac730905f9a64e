// The ink of drawn text: the smallest box holding every pixel with a non-zero alpha, and how
// many such pixels there are, for checks of where and how large glyphs land.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/value_types.h"

namespace halvik::test {

struct Ink {
  int32_t left = std::numeric_limits<int32_t>::max();
  int32_t top = std::numeric_limits<int32_t>::max();
  int32_t right = -1;   // exclusive
  int32_t bottom = -1;  // exclusive
  int64_t pixels = 0;
  bool empty() const { return pixels == 0; }
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

// The ink of a width x height picture whose pixel (x, y), y counted from the top, is
// colourAt(x, y).
template <class ColourAt>
Ink inkOf(int32_t width, int32_t height, ColourAt colourAt) {
  Ink ink;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Color c = colourAt(x, y);
      if (c.a == 0) continue;
      ++ink.pixels;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

}  // namespace halvik::test
