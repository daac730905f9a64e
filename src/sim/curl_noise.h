// Curl noise: a swirling, divergence-free vector field, the curl of a vector potential made
// of three gradient noises. Particles pushed by it swirl and mix without bunching up into
// sinks or spreading out of sources. Everything is fixed by the seed (integer hashing of the
// lattice), the same on every machine.
#pragma once

#include <cstdint>

#include "scene/math.h"

namespace halvik {

// A gradient noise value in about -1 .. 1 at q, with its gradient (the exact derivative of the
// value along x, y and z); zero beyond a billion in any coordinate, or where one is not finite.
struct NoiseSample {
  double value = 0.0;
  double gradient[3] = {0.0, 0.0, 0.0};
};
NoiseSample gradientNoise(double x, double y, double z, uint32_t seed);

// The vector potential: one gradient noise per component (seeds seed * 3 + 0, 1, 2), summed
// over octaves (each twice the frequency of the one before, a quarter of the amplitude).
Vector3 noisePotential(Vector3 q, uint32_t seed, int32_t octaves);

// The curl of noisePotential at q, from the noises' exact gradients, divided by the sum of
// the octaves' weights so that its typical size stays about 1 whatever the octave count.
Vector3 curlNoise(Vector3 q, uint32_t seed, int32_t octaves);

// The octave counts curl noise takes (others are clamped into it).
constexpr int32_t kMinCurlOctaves = 1;
constexpr int32_t kMaxCurlOctaves = 6;

}  // namespace halvik
