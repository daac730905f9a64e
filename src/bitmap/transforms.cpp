// Transform2D, ImageSize and Switch2D. Sampling steps through the source in 16.16 fixed point
// with integer bilinear weights; only Transform2D's rotation uses floating point, per pixel,
// rounded to float where the pictures depend on it.
#include "bitmap/transforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bitmap/pixel_ops.h"
#include "bitmap/row_bands.h"
#include "core/numeric.h"

namespace halvik {

namespace {

// truncToInt32 for a float.
inline int32_t truncFloatToInt32(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Brings an index back into 0 .. extent - 1. The fixed-point arithmetic keeps indices in range
// for sources up to 32768 pixels a side; beyond that its 32-bit products overflow, and this
// keeps the reads inside the buffer.
inline int32_t wrapIndex(int32_t i, int32_t extent) {
  const int32_t r = i % extent;
  return r < 0 ? r + extent : r;
}

// Bilinear blend of four pixels with 16-bit fractions, per channel:
//   top = (c00 (65536 - fu) + c10 fu) >> 16, likewise bottom, then the same across fv.
// c00 x 65536 is a multiple of 65536, so each step equals c00 + (((c10 - c00) fu) >> 16) with
// an arithmetic shift: one product instead of two.
inline int32_t lerp16(int32_t c0, int32_t c1, int32_t f) {
  return c0 + (((c1 - c0) * f) >> 16);
}

inline Color bilinear(Color p00, Color p10, Color p01, Color p11, int32_t fu, int32_t fv) {
  const auto channel = [=](int32_t c00, int32_t c10, int32_t c01, int32_t c11) {
    return uint8_t(lerp16(lerp16(c00, c10, fu), lerp16(c01, c11, fu), fv));
  };
  return Color{channel(p00.r, p10.r, p01.r, p11.r), channel(p00.g, p10.g, p01.g, p11.g),
               channel(p00.b, p10.b, p01.b, p11.b), channel(p00.a, p10.a, p01.a, p11.a)};
}

// The zoom factor of one axis: 2 to the power of the float exponent (1 - zoom/512) x 10 - 5.
float zoomFactor(int32_t zoom) {
  const float exponent = toF32((1.0 - double(zoom) / 512.0) * 10.0 - 5.0);
  return toF32(std::pow(2.0, double(exponent)));
}

}  // namespace

// ---- Transform2D ----

void Transform2D::compute() {
  BitmapOperator* input = bitmapInput(0);
  if (input == nullptr) {
    BitmapOperator::compute();
    return;
  }
  pull(input);
  prepareSize();
  PixelBuffer& out = bitmap();
  const PixelBuffer& source = input->bitmap();
  if (!out.hasPixels() || !source.hasPixels()) {
    markClean();
    return;
  }
  const Int2 shift = translation.value();
  const int32_t turn = rotation.value();
  const Int2 scale = zoom.value();
  const Int2 pivot = centre.value();

  // 3.1415 exactly, not pi: the pictures were made with it.
  const float angle = toF32(double(wrapMul(turn, 2)) * 3.1415 / 255.0);
  const double c = toF32(std::cos(double(angle)));
  const double s = toF32(std::sin(double(angle)));
  const float sx = zoomFactor(scale.x);
  const float sy = zoomFactor(scale.y);
  const int32_t cx = relativeToPixels(pivot.x, out.width);
  const int32_t cy = relativeToPixels(pivot.y, out.height);
  const int32_t tx = relativeToPixels(shift.x, out.width);
  const int32_t ty = relativeToPixels(shift.y, out.height);

  const int32_t sourceWidth = source.width, sourceHeight = source.height;
  const int32_t spanU = wrapMul(sourceWidth, 65536), spanV = wrapMul(sourceHeight, 65536);
  const int32_t maskU = wrapSub(spanU, 1) | 65535, maskV = wrapSub(spanV, 1) | 65535;
  const int32_t originU = wrapMul(wrapAdd(cx, tx), 65536);
  const int32_t originV = wrapMul(wrapAdd(cy, ty), 65536);

  // X c and X s per column (exact products of floats in double), in buffers kept between
  // computes so an animated transform allocates nothing per frame.
  columnCos_.resize(size_t(out.width));
  columnSin_.resize(size_t(out.width));
  double* const columnCos = columnCos_.data();
  double* const columnSin = columnSin_.data();
  for (int32_t x = 0; x < out.width; ++x) {
    const double dx = float(wrapSub(x, cx));
    columnCos[x] = dx * c;
    columnSin[x] = dx * s;
  }

  // Square tiles of the result: a rotated walk through whole rows would touch a new source
  // row at nearly every pixel; a tile keeps its source area in cache. Every pixel depends
  // only on its own position, so the order changes nothing in the result.
  constexpr int32_t kTile = 32;
  const int32_t tileRows = (out.height + kTile - 1) / kTile;
  forEachRowBand(out.width * kTile, tileRows, [&](int32_t firstTileRow, int32_t endTileRow) {
    for (int32_t tileY = firstTileRow * kTile; tileY < endTileRow * kTile; tileY += kTile) {
      const int32_t endY = std::min(out.height, tileY + kTile);
      for (int32_t tileX = 0; tileX < out.width; tileX += kTile) {
        const int32_t endX = std::min(out.width, tileX + kTile);
        for (int32_t y = tileY; y < endY; ++y) {
          const double dy = float(wrapSub(y, cy));
          const double rowSin = dy * s, rowCos = dy * c;
          Color* row = out.row(y);
          for (int32_t x = tileX; x < endX; ++x) {
            // float(float(...) x factor): the float product rounds the exact product once, as
            // the double product rounded to float does; x 65536 is exact in float.
            const float ru = toF32(columnCos[x] - rowSin);
            const float rv = toF32(columnSin[x] + rowCos);
            int32_t u = wrapAdd(originU, truncFloatToInt32(ru * sx * 65536.0f));
            int32_t v = wrapAdd(originV, truncFloatToInt32(rv * sy * 65536.0f));
            if (u < 0) u = wrapAdd(u, spanU);
            if (v < 0) v = wrapAdd(v, spanV);
            u &= maskU;
            v &= maskV;
            int32_t i = u >> 16, j = v >> 16;
            int32_t fu = u & 65535, fv = v & 65535;
            if (uint32_t(i) >= uint32_t(sourceWidth)) i = wrapIndex(i, sourceWidth);
            if (uint32_t(j) >= uint32_t(sourceHeight)) j = wrapIndex(j, sourceHeight);
            if (i == sourceWidth - 1) fu = 0;
            if (j == sourceHeight - 1) fv = 0;
            const int32_t i1 = (i + 1) & (sourceWidth - 1);
            const int32_t j1 = (j + 1) & (sourceHeight - 1);
            const Color* top = source.row(j);
            const Color* bottom = source.row(j1);
            row[x] = bilinear(top[i], top[i1], bottom[i], bottom[i1], fu, fv);
          }
        }
      }
    }
  });
  markClean();
}

// ---- ImageSize ----

void ImageSize::payloadLoaded() {
  resizeBuffer(storedSize.width, storedSize.height);
}

namespace {

// Source positions of one axis: the accumulator walks in 16.16 steps of
// (sourceExtent x 65536) / extent; the next sample clamps at the last source pixel.
struct Samples {
  std::vector<int32_t> index, next, fraction;
};

Samples sampleAxis(int32_t sourceExtent, int32_t extent) {
  Samples axis;
  axis.index.resize(size_t(extent));
  axis.next.resize(size_t(extent));
  axis.fraction.resize(size_t(extent));
  const int32_t step = wrapMul(sourceExtent, 65536) / extent;
  int32_t accumulator = 0;
  for (int32_t k = 0; k < extent; ++k, accumulator = wrapAdd(accumulator, step)) {
    int32_t i = accumulator >> 16;
    if (uint32_t(i) >= uint32_t(sourceExtent)) i = std::clamp(i, 0, sourceExtent - 1);
    axis.index[size_t(k)] = i;
    axis.next[size_t(k)] = i + 1 >= sourceExtent ? i : i + 1;
    axis.fraction[size_t(k)] = accumulator & 65535;
  }
  return axis;
}

}  // namespace

void ImageSize::compute() {
  BitmapOperator* input = bitmapInput(0);
  if (input == nullptr) {
    BitmapOperator::compute();
    return;
  }
  pull(input);
  const int32_t mode = filter.value();
  PixelBuffer& out = bitmap();
  const PixelBuffer& source = input->bitmap();
  // Another filter value writes nothing: the buffer keeps what it holds.
  if ((mode != 0 && mode != 1) || !out.hasPixels() || !source.hasPixels()) {
    markClean();
    return;
  }
  const Samples columns = sampleAxis(source.width, out.width);
  const Samples rows = sampleAxis(source.height, out.height);
  forEachRowBand(out.width, out.height, [&](int32_t firstRow, int32_t endRow) {
    for (int32_t y = firstRow; y < endRow; ++y) {
      Color* row = out.row(y);
      const Color* top = source.row(rows.index[size_t(y)]);
      if (mode == 0) {
        for (int32_t x = 0; x < out.width; ++x) row[x] = top[columns.index[size_t(x)]];
        continue;
      }
      const Color* bottom = source.row(rows.next[size_t(y)]);
      const int32_t fv = rows.fraction[size_t(y)];
      for (int32_t x = 0; x < out.width; ++x) {
        const int32_t i = columns.index[size_t(x)], i1 = columns.next[size_t(x)];
        row[x] = bilinear(top[i], top[i1], bottom[i], bottom[i1], columns.fraction[size_t(x)], fv);
      }
    }
  });
  markClean();
}

// ---- Switch2D ----

void Switch2D::compute() {
  const int32_t count = inputs.count();
  if (count == 0) {
    BitmapOperator::compute();
    return;
  }
  const int32_t k = std::clamp(index.value(), 0, count - 1);
  BitmapOperator* selected = bitmapInput(k);
  if (selected == nullptr) {
    BitmapOperator::compute();
    return;
  }
  pull(selected);
  const PixelBuffer& source = selected->bitmap();
  resizeBuffer(source.width, source.height);
  PixelBuffer& out = bitmap();
  if (out.pixels.size() == source.pixels.size()) {
    std::copy(source.pixels.begin(), source.pixels.end(), out.pixels.begin());
  }
  markClean();
}

}  // namespace halvik
