// Plain tuples returned by the composite value operators, and the kinds of value.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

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

constexpr Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return Color{r, g, b, a};
}

// The size of a bitmap as its stream record stores it (int32 width, int32 height).
struct BitmapSize {
  int32_t width = 512;
  int32_t height = 512;
  friend constexpr bool operator==(BitmapSize, BitmapSize) = default;
};

// The value kinds are the type ids of the value operator classes.
enum class ValueKind : int32_t {
  Color = 2,
  Float = 4,
  Int = 8,
  Int2 = 11,
  Int3 = 12,
  Float2 = 13,
  Float3 = 14,
  Float4 = 15,
};

constexpr int componentCount(ValueKind kind) {
  switch (kind) {
    case ValueKind::Float:
    case ValueKind::Int:
      return 1;
    case ValueKind::Int2:
    case ValueKind::Float2:
      return 2;
    case ValueKind::Int3:
    case ValueKind::Float3:
      return 3;
    case ValueKind::Color:
    case ValueKind::Float4:
      return 4;
  }
  return 0;
}

// The stream patterns of a vector's components (int32, or the bits of a float), x first;
// the components it does not have are 0.
template <class Vector>
constexpr std::array<uint32_t, 4> componentBits(const Vector& v) {
  auto bits = [](auto c) {
    if constexpr (std::is_same_v<decltype(c), float>) {
      return std::bit_cast<uint32_t>(c);
    } else {
      return uint32_t(c);
    }
  };
  std::array<uint32_t, 4> out{bits(v.x), bits(v.y), 0, 0};
  if constexpr (requires { v.z; }) out[2] = bits(v.z);
  if constexpr (requires { v.w; }) out[3] = bits(v.w);
  return out;
}

bool isFloatKind(ValueKind kind);  // components are FloatOperators (else IntOperators)
const char* valueKindName(ValueKind kind);

}  // namespace halvik
