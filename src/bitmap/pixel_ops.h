// Pixel routines shared by the bitmap operators: the relative coordinate rule and the
// composeOver composite. Both are integer formulas whose exact rounding the pictures depend
// on; they are inline because the generators call them once per pixel.
#pragma once

#include <cstdint>

#include "graph/value_types.h"

namespace halvik {

// A position or size given in 1/256 of the bitmap's extent, as a pixel: v x extent / 256,
// truncated toward zero. The product wraps around in 32 bits as the engine's integers do.
inline int32_t relativeToPixels(int32_t v, int32_t extent) {
  return int32_t(uint32_t(v) * uint32_t(extent)) / 256;
}

// Lays the generated colour g with alpha a over the source pixel s. Every division drops the
// remainder (unsigned); each colour is kept modulo 256. A transparent source pixel comes out
// with alpha 1 even when a is 0 (q never exceeds 254).
inline Color composeOver(Color s, Color g, uint32_t a) {
  const uint32_t q = ((255u - a) * (255u - s.a)) >> 8;
  const uint32_t outA = 255u - q;
  const uint32_t t = (a * 255u) / outA;
  const auto channel = [t](uint32_t gc, uint32_t sc) {
    return uint8_t((gc * 255u * t) / 65025u + (sc * (255u - t)) / 255u);
  };
  return Color{channel(g.r, s.r), channel(g.g, s.g), channel(g.b, s.b), uint8_t(outA)};
}

}  // namespace halvik
