// Pixel routines shared by the bitmap operators: the relative coordinate rule and the
// composeOver composite. Both are integer formulas whose exact rounding the pictures depend
// on; they are inline because the generators call them once per pixel.
#pragma once

#include <cstdint>

#include "core/value_types.h"

namespace halvik {

// The engine's 32-bit integer arithmetic: products and sums wrap around instead of
// overflowing.
inline int32_t wrapMul(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) * uint32_t(b));
}
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}

// A position or size given in 1/256 of the bitmap's extent, as a pixel: v x extent / 256,
// truncated toward zero. The product wraps around in 32 bits as the engine's integers do.
inline int32_t relativeToPixels(int32_t v, int32_t extent) {
  return int32_t(uint32_t(v) * uint32_t(extent)) / 256;
}

// composeOver's weight t = (a x 255) / outA for every generated alpha a (row) and source
// alpha (column), so the per-pixel composite needs no division by a variable.
const uint8_t* composeWeights();

// Lays the generated colour g with alpha a (0-255) over the source pixel s:
//   q = ((255 - a) x (255 - s.A)) / 256, out.A = 255 - q, t = (a x 255) / out.A,
//   out.C = (g.C x 255 x t) / 65025 + (s.C x (255 - t)) / 255, modulo 256,
// every division unsigned and dropping the remainder. A transparent source pixel comes out
// with alpha 1 even when a is 0 (q never exceeds 254). `weights` is composeWeights(), fetched
// once per compute; (g.C x 255 x t) / 65025 equals (g.C x t) / 255 exactly.
inline Color composeOver(Color s, Color g, uint32_t a, const uint8_t* weights) {
  const uint32_t outA = 255u - (((255u - a) * (255u - s.a)) >> 8);
  const uint32_t t = weights[a * 256u + s.a];
  const auto channel = [t](uint32_t gc, uint32_t sc) {
    return uint8_t((gc * t) / 255u + (sc * (255u - t)) / 255u);
  };
  return Color{channel(g.r, s.r), channel(g.g, s.g), channel(g.b, s.b), uint8_t(outA)};
}

inline Color composeOver(Color s, Color g, uint32_t a) {
  return composeOver(s, g, a, composeWeights());
}

}  // namespace halvik
