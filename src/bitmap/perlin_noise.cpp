// Fractal value noise. The noise is evaluated a row at a time, octave by octave: along a row
// the lattice cell changes only every few pixels, so the four lattice values of a cell are
// hashed once and reused. Every sum is rounded to float in the same order as a plain
// pixel-by-pixel evaluation, so the pictures are identical.
#include "bitmap/perlin_noise.h"

#include <cmath>
#include <mutex>

#include "bitmap/row_bands.h"
#include "core/numeric.h"
#include "graph/noise_lattice.h"

namespace halvik {

namespace {

struct Octaves {
  int32_t count;
  int32_t seed;
  float persistence;
  float firstAmplitude;
};

// The cell of a coordinate: trunc(v), one lower for negative v, and the non-negative
// fraction inside the cell.
struct Cell {
  int32_t origin;
  float fraction;
};

inline Cell cellOf(float v) {
  int32_t origin = truncToInt32(v);
  if (v < 0.0f) origin = int32_t(uint32_t(origin) - 1u);
  return Cell{origin, std::fabs(toF32(double(v) - double(origin)))};
}

inline int32_t next(int32_t i) {
  return int32_t(uint32_t(i) + 1u);
}

// out[i] = fractal(xs[i], y) for a row of coordinates.
void fractalRow(const float* xs, int32_t count, float y, const Octaves& octaves, float* out) {
  for (int32_t i = 0; i < count; ++i) out[i] = 0.0f;
  float frequency = 1.0f;
  float amplitude = octaves.firstAmplitude;
  for (int32_t k = 0; k < octaves.count; ++k) {
    const Cell cy = cellOf(frequency * y);
    const double fy = double(cy.fraction);
    const double oneMinusFy = 1.0 - fy;
    const double amp = double(amplitude);
    bool cached = false;
    int32_t cachedOrigin = 0;
    double l00 = 0, l10 = 0, l01 = 0, l11 = 0;
    for (int32_t i = 0; i < count; ++i) {
      const Cell cx = cellOf(frequency * xs[i]);
      if (!cached || cx.origin != cachedOrigin) {
        cached = true;
        cachedOrigin = cx.origin;
        const int32_t x1 = next(cx.origin), y1 = next(cy.origin);
        l00 = latticeValue(cx.origin, cy.origin, octaves.seed);
        l10 = latticeValue(x1, cy.origin, octaves.seed);
        l01 = latticeValue(cx.origin, y1, octaves.seed);
        l11 = latticeValue(x1, y1, octaves.seed);
      }
      const double fx = double(cx.fraction);
      const double top = double(toF32(l10 * fx + l00 * (1.0 - fx)));
      const double bottom = double(toF32(l11 * fx + l01 * (1.0 - fx)));
      const double noise = double(toF32(top * oneMinusFy + bottom * fy));
      out[i] = toF32(double(out[i]) + noise * amp);
    }
    frequency = frequency * 2.0f;
    amplitude = amplitude * octaves.persistence;
  }
  for (int32_t i = 0; i < count; ++i) out[i] = toF32(double(out[i]) + 0.5);
}

}  // namespace

float noise2D(float x, float y, int32_t seed) {
  const Cell cx = cellOf(x), cy = cellOf(y);
  const double l00 = latticeValue(cx.origin, cy.origin, seed);
  const double l10 = latticeValue(next(cx.origin), cy.origin, seed);
  const double l01 = latticeValue(cx.origin, next(cy.origin), seed);
  const double l11 = latticeValue(next(cx.origin), next(cy.origin), seed);
  const double fx = cx.fraction, fy = cy.fraction;
  const double top = toF32(l10 * fx + l00 * (1.0 - fx));
  const double bottom = toF32(l11 * fx + l01 * (1.0 - fx));
  return toF32(top * (1.0 - fy) + bottom * fy);
}

void PerlinNoise::compute() {
  PixelBuffer* target = beginDrawing(bitmapInput(0));
  if (target == nullptr) return;
  PixelBuffer& out = *target;
  const int32_t width = out.width, height = out.height;

  Octaves settings;
  settings.persistence = toF32(double(persistence.value()) / 255.0);
  settings.count = octaves.value();
  settings.seed = seed.value();
  const bool tiled = tileable.value() == 1;
  const Color low = lowColour.value();
  const Color high = highColour.value();

  const size_t pixelCount = out.pixels.size();
  if (samples_.size() != pixelCount) samples_ = std::vector<float>(pixelCount);

  // Normalising amplitude: the later normalisation to the picture's range makes the result
  // independent of it apart from rounding.
  float total = 0.0f, a = 2.0f;
  for (int64_t k = 0; k <= int64_t(settings.count); ++k) {
    total = total + a;
    a = a * settings.persistence;
  }
  settings.firstAmplitude = toF32(1.0 / double(total));

  // u and u - 1 per column, kept between computes: an animated noise allocates nothing per
  // frame.
  us_.resize(size_t(width));
  usMinusOne_.resize(size_t(width));
  for (int32_t x = 0; x < width; ++x) {
    us_[size_t(x)] = toF32(double(x) / double(width));
    usMinusOne_[size_t(x)] = us_[size_t(x)] - 1.0f;
  }
  const float* const us = us_.data();
  const float* const usMinusOne = usMinusOne_.data();

  // Rows are independent: each band evaluates its own rows and its own range; the range of
  // the picture is the range of the bands' ranges.
  float minimum = 1.0f, maximum = 0.0f;
  std::mutex rangeMutex;
  forEachRowBand(width, height, [&](int32_t firstRow, int32_t endRow) {
    // The three other tiling corners of a row, per thread, grown only when a row is wider.
    // Scratch memory of the band's thread, written before it is read in every row: it
    // carries nothing from one bitmap (or project) to the next.
    thread_local std::vector<float> corners;
    if (tiled && corners.size() < size_t(width) * 3) corners.resize(size_t(width) * 3);
    float* const row10 = corners.data();
    float* const row11 = row10 + width;
    float* const row01 = row11 + width;
    float bandMinimum = 1.0f, bandMaximum = 0.0f;
    for (int32_t y = firstRow; y < endRow; ++y) {
      const float v = toF32(double(y) / double(height));
      float* samples = samples_.data() + size_t(y) * size_t(width);
      fractalRow(us, width, v, settings, samples);
      if (tiled) {
        const float vMinusOne = v - 1.0f;
        fractalRow(usMinusOne, width, v, settings, row10);
        fractalRow(usMinusOne, width, vMinusOne, settings, row11);
        fractalRow(us, width, vMinusOne, settings, row01);
        const double dv = v;
        for (int32_t x = 0; x < width; ++x) {
          const double du = us[x];
          samples[x] = toF32(double(samples[x]) * (1.0 - du) * (1.0 - dv) +
                             double(row10[x]) * du * (1.0 - dv) + double(row11[x]) * du * dv +
                             double(row01[x]) * (1.0 - du) * dv);
        }
      }
      for (int32_t x = 0; x < width; ++x) {
        if (samples[x] < bandMinimum) bandMinimum = samples[x];
        if (samples[x] > bandMaximum) bandMaximum = samples[x];
      }
    }
    std::lock_guard lock(rangeMutex);
    if (bandMinimum < minimum) minimum = bandMinimum;
    if (bandMaximum > maximum) maximum = bandMaximum;
  });

  const double scale = toF32(1.0 / (double(maximum) - double(minimum)));
  const double lowChannels[4] = {double(low.r), double(low.g), double(low.b), double(low.a)};
  const double highChannels[4] = {double(high.r), double(high.g), double(high.b), double(high.a)};
  forEachRowBand(width, height, [&](int32_t firstRow, int32_t endRow) {
    const size_t end = size_t(endRow) * size_t(width);
    for (size_t i = size_t(firstRow) * size_t(width); i < end; ++i) {
      const double t = toF32((double(samples_[i]) - double(minimum)) * scale);
      const double s = toF32(1.0 - t);
      uint8_t channels[4];
      for (int c = 0; c < 4; ++c) {
        channels[c] = uint8_t(truncToInt32(s * lowChannels[c] + t * highChannels[c]));
      }
      out.pixels[i] = Color{channels[0], channels[1], channels[2], channels[3]};
    }
  });
  markClean();
}

}  // namespace halvik
