/*
 * Pins the Perlin noise code to fixed values and to a second implementation written out here.
 * refNoise blends four lattice values into one noise value; RefNoise sums octaves of it, finds the
 * extremes of the picture and maps them onto two colours. The operator tests go through
 * computedNoise and compare its pixels with RefNoise::run. These comparisons are exact, so the
 * casts between float and double in the reference are part of the expected result.
 */
#include "bitmap/perlin_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bitmap_fixtures.h"
#include "graph/noise_lattice.h"
#include "support/case_name.h"

namespace halvik {
namespace {

using test::FixedBitmap;
using test::pixelAt;
using test::refTrunc;

// ---- Reference version, written plainly from the definitions ----

float refNoise(float x, float y, int seed) {
  // 64-bit cell origins; the lattice takes them modulo 2^32, as the engine's wrap-around does.
  int64_t x0 = refTrunc(x);
  // Negative input moves one cell further: -0.5 truncates to 0 and lands in cell -1. An exact -1
  // lands in cell -2 with a fraction of 1, which puts the whole weight on lattice point -1.
  if (x < 0) x0 -= 1;
  // Narrowing wraps for large input, and fx then stops being a fraction: 3e9 wraps to -1294967296,
  // which makes fx 4294967296.
  const float fx = std::fabs(float(x - double(int32_t(x0))));
  int64_t y0 = refTrunc(y);
  if (y < 0) y0 -= 1;
  const float fy = std::fabs(float(y - double(int32_t(y0))));
  const auto lattice = [seed](int64_t i, int64_t j) {
    return latticeValue(int32_t(i), int32_t(j), seed);
  };
  const float l00 = lattice(x0, y0), l10 = lattice(x0 + 1, y0);
  const float l01 = lattice(x0, y0 + 1), l11 = lattice(x0 + 1, y0 + 1);
  const float top = float(double(l10) * fx + double(l00) * (1.0 - fx));
  const float bottom = float(double(l11) * fx + double(l01) * (1.0 - fx));
  return float(double(top) * (1.0 - fy) + double(bottom) * fy);
}

// minimum and maximum are results of the latest run, not parameters.
struct RefNoise {
  int persistence, octaves, seed, tileable;
  Color low, high;
  float minimum = 0, maximum = 0;

  float fractal(float x, float y, float p, float a0) const {
    float sum = 0, frequency = 1, amplitude = a0;
    for (int k = 0; k < octaves; ++k) {
      sum = float(sum + double(refNoise(frequency * x, frequency * y, seed)) * amplitude);
      frequency = frequency * 2;
      amplitude = amplitude * p;
    }
    return float(sum + 0.5);
  }

  PixelBuffer run(int w, int h) {
    const float p = float(persistence / 255.0);
    // The total has octaves + 1 terms and starts at 2. With p = 128 / 255 and 8 octaves it is
    // about 4.008, so a0 is about 0.2495 and the octave amplitudes add up to about 0.499. With -1
    // octaves a0 is infinite, but fractal then skips its loop and returns 0.5.
    float total = 0, a = 2.0f;
    for (int k = 0; k <= octaves; ++k) {
      total = total + a;
      a = a * p;
    }
    const float a0 = float(1.0 / total);
    std::vector<float> samples;
    minimum = 1.0f;
    maximum = 0.0f;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float u = float(x) / float(w), v = float(y) / float(h);
        float sample;
        // Only 1 tiles; the random test also draws 2, which must act like 0. The four weights add
        // up to 1. As u nears 1 the weight moves to the sample at u - 1, which nears 0, so the
        // right edge runs into the left; v works alike.
        if (tileable == 1) {
          sample = float(double(fractal(u, v, p, a0)) * (1.0 - u) * (1.0 - v) +
                         double(fractal(u - 1, v, p, a0)) * u * (1.0 - v) +
                         double(fractal(u - 1, v - 1, p, a0)) * u * v +
                         double(fractal(u, v - 1, p, a0)) * (1.0 - u) * v);
        } else {
          sample = fractal(u, v, p, a0);
        }
        samples.push_back(sample);
        if (sample < minimum) minimum = sample;
        if (sample > maximum) maximum = sample;
      }
    }
    // A flat picture has equal extremes, so scale is infinite and t becomes 0 times infinity,
    // which is NaN.
    const float scale = float(1.0 / (double(maximum) - minimum));
    PixelBuffer out;
    resize(out, w, h);
    for (size_t i = 0; i < samples.size(); ++i) {
      const float t = float((double(samples[i]) - minimum) * scale);
      const float s = float(1.0 - t);
      const auto c = [&](int lo, int hi) {
        return uint8_t(refTrunc(double(s) * lo + double(t) * hi));
      };
      out.pixels[i] = Color{c(low.r, high.r), c(low.g, high.g), c(low.b, high.b), c(low.a, high.a)};
    }
    return out;
  }
};

// ---- Lattice and noise ----

struct LatticeCase {
  const char* name;
  int32_t i, j;
  float expected;
};
class LatticeTest : public testing::TestWithParam<LatticeCase> {};

TEST_P(LatticeTest, Seed100) {
  EXPECT_EQ(latticeValue(GetParam().i, GetParam().j, 100), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LatticeTest,
                         testing::Values(LatticeCase{"Origin", 0, 0, -0.14186692f},
                                         LatticeCase{"Right", 1, 0, 0.44650704f},
                                         LatticeCase{"Below", 0, 1, 0.60946184f},
                                         LatticeCase{"Diagonal", 1, 1, 0.67237484f}),
                         test::CaseName());

// With both fractions at 0.5 the result is the mean of the four LatticeTest values: 1.5864768 / 4
// = 0.3966192.
TEST(NoiseTest, CentreOfFirstCell) {
  EXPECT_EQ(noise2D(0.5f, 0.5f, 100), 0.3966192f);
}

TEST(NoiseTest, MatchesReferenceIncludingNegativeAndHugeCoordinates) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
  const float extremes[] = {0.0f, -1.0f, 3e9f, -3e9f, -2147483648.0f, 1e-20f, -1e-20f};
  for (int i = 0; i < 3000; ++i) {
    float x = coord(rng), y = coord(rng);
    // The first 49 rounds pair each extreme with each other one and itself: i = 9 gives x = 3e9
    // and y = -1.
    if (i < 49) {
      x = extremes[i % 7];
      y = extremes[i / 7];
    }
    const int32_t seed = int32_t(rng());
    ASSERT_EQ(noise2D(x, y, seed), refNoise(x, y, seed)) << x << " " << y << " " << seed;
  }
}

// ---- The bitmap ----

PixelBuffer computedNoise(PerlinNoise& op, FixedBitmap& input) {
  op.connectInput(&input);
  op.compute();
  return op.bitmap();
}

TEST(PerlinNoiseTest, Defaults8x8) {
  FixedBitmap input(8, 8);
  PerlinNoise op;
  const PixelBuffer out = computedNoise(op, input);
  // At (0, 0) each octave reads lattice point (0, 0), -0.14186692. Times the amplitude sum of
  // about 0.499 and plus 0.5 that is about 0.4292, the minimum checked below, so the pixel gets
  // the low colour.
  EXPECT_EQ(pixelAt(out, 0, 0), rgba(0, 0, 0, 255));
  // Alpha is 254 although both colours have 255: s is 1 - t rounded to float, so s * 255 + t * 255
  // can end just below 255, and truncation drops the rest.
  EXPECT_EQ(pixelAt(out, 1, 0), rgba(53, 53, 53, 254));
  EXPECT_EQ(pixelAt(out, 2, 0), rgba(82, 82, 82, 255));
  EXPECT_EQ(pixelAt(out, 3, 0), rgba(122, 122, 122, 254));

  RefNoise ref{128, 8, 100, 0, rgba(0, 0, 0, 255), rgba(255, 255, 255, 255)};
  EXPECT_EQ(test::firstDifference(out, ref.run(8, 8)), "");
  EXPECT_EQ(ref.minimum, 0.4292092f);
  EXPECT_EQ(ref.maximum, 0.7902125f);
}

// Every sample is 0.5 here, the flat case of the reference. The expected bytes are 0 in alpha too,
// although both default colours are opaque.
TEST(PerlinNoiseTest, ZeroOctavesIsTransparentBlack) {
  FixedBitmap input(16, 16);
  PerlinNoise op;
  op.octaves.setValue(0);
  const PixelBuffer out = computedNoise(op, input);
  for (Color p : out.pixels) ASSERT_EQ(p, rgba(0, 0, 0, 0));
}

TEST(PerlinNoiseTest, SizeFollowsInputElseDefault) {
  PerlinNoise op;
  EXPECT_EQ(op.bitmap().width, 256);
  op.compute();
  EXPECT_EQ(op.bitmap().width, 512);
  EXPECT_EQ(op.bitmap().height, 512);
  FixedBitmap input(300, 200);
  op.connectInput(&input);
  op.compute();
  EXPECT_EQ(op.bitmap().width, 300);
  EXPECT_EQ(op.bitmap().height, 200);
}

TEST(PerlinNoiseTest, SamePatternAtEverySize) {
  // Texture space: pixel (x, y) of a 16 x 16 picture samples what pixel (2x, 2y) of a
  // 32 x 32 one samples. The normalisations differ but both keep the order of the samples.
  FixedBitmap small(16, 16), large(32, 32);
  PerlinNoise a, b;
  const PixelBuffer pa = computedNoise(a, small);
  const PixelBuffer pb = computedNoise(b, large);
  const auto largeAt = [&](int i) { return pixelAt(pb, 2 * (i % 16), 2 * (i / 16)).r; };
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      if (pa.pixels[size_t(i)].r < pa.pixels[size_t(j)].r) {
        // Not a strict comparison: two levels that differ in the small picture may truncate to the
        // same byte in the large one.
        ASSERT_LE(largeAt(i), largeAt(j)) << i << " " << j;
      }
    }
  }
}

// Largest red step between horizontally or vertically adjacent pixels, and across the
// wrap-around seams (last column to first, last row to first).
std::pair<int, int> insideAndSeamSteps(const PixelBuffer& b) {
  int inside = 0, seam = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const int here = pixelAt(b, x, y).r;
      const int right = pixelAt(b, (x + 1) % b.width, y).r;
      const int below = pixelAt(b, x, (y + 1) % b.height).r;
      // A pixel in the last column or row books both of its steps under seam, including the one
      // that does not wrap.
      int& worst = (x + 1 == b.width || y + 1 == b.height) ? seam : inside;
      worst = std::max({worst, std::abs(here - right), std::abs(here - below)});
    }
  }
  return {inside, seam};
}

TEST(PerlinNoiseTest, TileableEdgesContinueEachOther) {
  FixedBitmap input(64, 64);
  PerlinNoise plain, tiled;
  tiled.tileable.setValue(1);
  const auto [tiledInside, tiledSeam] = insideAndSeamSteps(computedNoise(tiled, input));
  const auto [plainInside, plainSeam] = insideAndSeamSteps(computedNoise(plain, input));
  EXPECT_LE(tiledSeam, tiledInside);
  // The plain picture must show a seam, or the check above would prove nothing about tiling.
  EXPECT_GT(plainSeam, plainInside);
}

TEST(PerlinNoiseTest, UnusedParameterHasNoEffect) {
  FixedBitmap input(16, 16);
  PerlinNoise a, b;
  b.unused.setValue(77);
  EXPECT_EQ(test::firstDifference(computedNoise(a, input), computedNoise(b, input)), "");
}

TEST(PerlinNoiseTest, MatchesReferenceOnRandomParameters) {
  std::mt19937 rng(99);
  const auto range = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  for (int round = 0; round < 40; ++round) {
    // The ranges go past the usual values on purpose: persistence above 255 makes the octaves
    // grow, and octaves of -1 and 0 give the flat case.
    RefNoise ref{range(0, 300),
                 range(-1, 9),
                 range(-1000, 1000),
                 range(0, 2),
                 Color::fromPacked(rng()),
                 Color::fromPacked(rng())};
    const int w = range(1, 24), h = range(1, 24);
    FixedBitmap input(w, h);
    PerlinNoise op;
    op.persistence.setValue(ref.persistence);
    op.octaves.setValue(ref.octaves);
    op.seed.setValue(ref.seed);
    op.tileable.setValue(ref.tileable);
    op.lowColour.setValue(ref.low);
    op.highColour.setValue(ref.high);
    ASSERT_EQ(test::firstDifference(computedNoise(op, input), ref.run(w, h)), "")
        << "round " << round;
  }
}

}  // namespace
}  // namespace halvik
