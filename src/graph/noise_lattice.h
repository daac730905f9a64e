// The hashed integer lattice under the value noises (the 2D noise bitmap and the 1D noise
// float operator): a pseudo-random value in -1 .. 1 per integer point and seed. All integer
// arithmetic is 32-bit two's complement with wrap-around.
#pragma once

#include <cstdint>

namespace halvik {

inline float latticeValue(int32_t i, int32_t j, int32_t seed) {
  uint32_t n = uint32_t(i) + 57u * uint32_t(j) + 137u * uint32_t(seed);
  n ^= n << 13;
  const uint32_t h = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
  // 9.313225746154785e-10 is 1 / 1073741824.
  return static_cast<float>(1.0 - double(static_cast<float>(h)) * 9.313225746154785e-10);
}

}  // namespace halvik
