// Gradient noise with its derivative, and the curl of a potential made of three of them.
#include "sim/curl_noise.h"

#include <algorithm>
#include <cmath>

namespace halvik {

namespace {

// The twelve edge directions of a cube, four of them twice: sixteen choices by four bits.
constexpr double kGradients[16][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

uint32_t latticeHash(int32_t i, int32_t j, int32_t k, uint32_t seed) {
  uint32_t h = uint32_t(i) * 0x8DA6B343u ^ uint32_t(j) * 0xD8163841u ^ uint32_t(k) * 0xCB1AB31Fu ^
               seed * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// The quintic fade and its derivative.
double fade(double t) {
  return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}
double fadeSlope(double t) {
  return 30.0 * t * t * (t * (t - 2.0) + 1.0);
}

}  // namespace

NoiseSample gradientNoise(double x, double y, double z, uint32_t seed) {
  // Beyond a billion swirls (or not finite) the lattice has no cell: no noise there.
  constexpr double kFarthest = 1e9;
  if (!(std::fabs(x) < kFarthest && std::fabs(y) < kFarthest && std::fabs(z) < kFarthest)) {
    return {};
  }
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int32_t ix = int32_t(fx), iy = int32_t(fy), iz = int32_t(fz);
  const double d[3] = {x - fx, y - fy, z - fz};
  const double w[3] = {fade(d[0]), fade(d[1]), fade(d[2])};
  const double s[3] = {fadeSlope(d[0]), fadeSlope(d[1]), fadeSlope(d[2])};
  NoiseSample out;
  for (int corner = 0; corner < 8; ++corner) {
    const int c[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
    const double* g = kGradients[latticeHash(ix + c[0], iy + c[1], iz + c[2], seed) >> 28];
    const double offset[3] = {d[0] - c[0], d[1] - c[1], d[2] - c[2]};
    const double ramp = g[0] * offset[0] + g[1] * offset[1] + g[2] * offset[2];
    // The corner's weight along each axis and the weight's slope.
    double weight[3], slope[3];
    for (int a = 0; a < 3; ++a) {
      weight[a] = c[a] != 0 ? w[a] : 1.0 - w[a];
      slope[a] = c[a] != 0 ? s[a] : -s[a];
    }
    const double all = weight[0] * weight[1] * weight[2];
    out.value += all * ramp;
    out.gradient[0] += slope[0] * weight[1] * weight[2] * ramp + all * g[0];
    out.gradient[1] += weight[0] * slope[1] * weight[2] * ramp + all * g[1];
    out.gradient[2] += weight[0] * weight[1] * slope[2] * ramp + all * g[2];
  }
  return out;
}

Vector3 noisePotential(Vector3 q, uint32_t seed, int32_t octaves) {
  octaves = std::clamp(octaves, kMinCurlOctaves, kMaxCurlOctaves);
  double sum[3] = {0, 0, 0};
  double frequency = 1.0, amplitude = 1.0;
  for (int32_t o = 0; o < octaves; ++o) {
    for (uint32_t c = 0; c < 3; ++c) {
      sum[c] += amplitude * gradientNoise(q.x * frequency, q.y * frequency, q.z * frequency,
                                          seed * 3u + c + uint32_t(o) * 0x51u)
                                .value;
    }
    frequency *= 2.0;
    amplitude *= 0.25;
  }
  return Vector3(float(sum[0]), float(sum[1]), float(sum[2]));
}

Vector3 curlNoise(Vector3 q, uint32_t seed, int32_t octaves) {
  octaves = std::clamp(octaves, kMinCurlOctaves, kMaxCurlOctaves);
  double curl[3] = {0, 0, 0};
  double frequency = 1.0, amplitude = 1.0, weights = 0.0;
  for (int32_t o = 0; o < octaves; ++o) {
    NoiseSample n[3];
    for (uint32_t c = 0; c < 3; ++c) {
      n[c] = gradientNoise(q.x * frequency, q.y * frequency, q.z * frequency,
                           seed * 3u + c + uint32_t(o) * 0x51u);
    }
    // The chain rule gives each octave's gradient a factor of its frequency: amplitude *
    // frequency halves from one octave to the next.
    const double k = amplitude * frequency;
    curl[0] += k * (n[2].gradient[1] - n[1].gradient[2]);
    curl[1] += k * (n[0].gradient[2] - n[2].gradient[0]);
    curl[2] += k * (n[1].gradient[0] - n[0].gradient[1]);
    weights += k;
    frequency *= 2.0;
    amplitude *= 0.25;
  }
  return Vector3(float(curl[0] / weights), float(curl[1] / weights), float(curl[2] / weights));
}

}  // namespace halvik
