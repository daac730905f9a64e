// Plain tuples returned by the composite value operators.
#pragma once

#include <cstdint>

namespace halvik {

struct Int2 {
  int32_t x = 0, y = 0;
};
struct Int3 {
  int32_t x = 0, y = 0, z = 0;
};
struct Float2 {
  float x = 0, y = 0;
};
struct Float3 {
  float x = 0, y = 0, z = 0;
};
struct Float4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Four bytes in memory order red, green, blue, alpha (the pixel order of the bitmaps).
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  // Packed little-endian: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  constexpr uint32_t packed() const {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
  }
  static constexpr Color fromPacked(uint32_t v) {
    return Color{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  friend constexpr bool operator==(Color, Color) = default;
};

constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color{r, g, b, a}; }

}  // namespace halvik
