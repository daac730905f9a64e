// Fill and gradient generators. Parameters are read once per compute; the ramp colours are
// tabulated per compute, so the per-pixel work is an index, a table look-up and composeOver.
#include "bitmap/fills.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "bitmap/pixel_ops.h"
#include "bitmap/row_bands.h"
#include "core/numeric.h"

namespace halvik {

namespace {

constexpr Color kTransparentBlack{0, 0, 0, 0};

// The ramp index reflected every 256 steps: 0..255 up, then 255..0 down, in both directions
// (two's complement bits of negative indices).
inline int32_t mirrorIndex(int32_t n) {
  return (n & 256) == 0 ? (n & 255) : 255 - (n & 255);
}

inline int32_t clampIndex(int32_t n) {
  return std::clamp(n, 0, 255);
}

// The source pixels the generators draw over: the first input's row, or nothing (transparent
// black) without a bitmap input. prepareSize has already made both buffers the same size.
const PixelBuffer* sourceBuffer(BitmapOperator* input, const PixelBuffer& own) {
  if (input == nullptr) return nullptr;
  const PixelBuffer& source = input->bitmap();
  if (!source.hasPixels() || source.width != own.width || source.height != own.height) {
    return nullptr;
  }
  return &source;
}

// ---- Division by a per-compute constant ----
// The formulas divide by a length or radius that is fixed for the whole compute. Multiplying
// by its reciprocal is within a few units of the last place of the true double quotient, so
// it gives the same float rounding or the same truncation unless the quotient lies that
// close to a rounding boundary; those rare pixels (and unusual divisors) take the division.

class Divider {
 public:
  explicit Divider(double divisor)
      : divisor_(divisor),
        reciprocal_(1.0 / divisor),
        usable_(std::isfinite(divisor) && divisor != 0.0 && std::isfinite(1.0 / divisor)) {}

  // float(numerator / divisor).
  float quotientToFloat(double numerator) const {
    if (usable_) {
      const double q = numerator * reciprocal_;
      const double magnitude = std::fabs(q);
      if (q == 0.0) return toF32(numerator / divisor_);
      if (magnitude > 1e-30 && magnitude < 1e30) {
        uint64_t bits;
        std::memcpy(&bits, &q, sizeof bits);
        // Distance of the 29 bits below float precision from the rounding midpoint.
        const int64_t low = int64_t(bits & 0x1FFFFFFFu) - 0x10000000;
        if (low > 16 || low < -16) return toF32(q);
      }
    }
    return toF32(numerator / divisor_);
  }

  // truncToInt32(numerator / divisor).
  int32_t truncatedQuotient(double numerator) const {
    if (usable_) {
      const double q = numerator * reciprocal_;
      if (q > -1073741824.0 && q < 1073741824.0) {
        const double whole = std::trunc(q);
        const double fraction = std::fabs(q - whole);
        const double margin = 1e-9 * std::max(1.0, std::fabs(q));
        if (fraction > margin && fraction < 1.0 - margin) return int32_t(whole);
      }
    }
    return truncToInt32(numerator / divisor_);
  }

 private:
  double divisor_;
  double reciprocal_;
  bool usable_;
};

// sqrt of a sum of squares rounded to float. Below 2^24 the sum is an exact float and the
// float square root rounds the same way as the double one rounded to float.
inline float distance(int32_t sumSquares) {
  if (sumSquares >= 0 && sumSquares < (1 << 24)) return std::sqrt(float(sumSquares));
  return toF32(std::sqrt(double(sumSquares)));
}

// ---- Per-mode pixel loops ----
// One instantiation per mode, so the per-pixel work has no mode test.

struct GradientPass {
  PixelBuffer& out;
  const PixelBuffer* source;  // null: transparent black
  const Color* ramp;
  int32_t sx, sy, dx, dy;
  const Divider& byLength;
  const uint8_t* weights;
};

// Mode 0: clamped index, alpha 0 outside the ramp. 1: the same, mirrored around the middle.
// 2 (and unknown modes): clamped index, ramp alpha. 3: repeated back and forth.
template <int Mode>
void gradientPass(const GradientPass& p, int32_t firstRow, int32_t endRow) {
  for (int32_t y = firstRow; y < endRow; ++y) {
    Color* row = p.out.row(y);
    const Color* sourceRow = p.source != nullptr ? p.source->row(y) : nullptr;
    uint32_t dot =
        (uint32_t(y) - uint32_t(p.sy)) * uint32_t(p.dy) + (0u - uint32_t(p.sx)) * uint32_t(p.dx);
    for (int32_t x = 0; x < p.out.width; ++x, dot += uint32_t(p.dx)) {
      const double proj = double(p.byLength.quotientToFloat(double(int32_t(dot))));
      const int32_t n = p.byLength.truncatedQuotient(proj * 255.0);
      int32_t index;
      bool outside = false;
      if constexpr (Mode == 3) {
        index = mirrorIndex(n);
      } else {
        index = clampIndex(n);
        if constexpr (Mode == 0 || Mode == 1) outside = index != n;
        if constexpr (Mode == 1) index = 255 - 2 * std::min(index, 255 - index);
      }
      const Color g = p.ramp[index];
      const Color s = sourceRow != nullptr ? sourceRow[x] : kTransparentBlack;
      row[x] = composeOver(s, g, outside ? 0u : g.a, p.weights);
    }
  }
}

struct RadialPass {
  PixelBuffer& out;
  const PixelBuffer* source;  // null: transparent black
  const Color* ramp;
  Color inner, outer;
  int32_t cx, cy;
  double r;
  const Divider& byRadius;
  const uint8_t* weights;
};

// Modes 0-3 as their tables say; 4 stands for every unknown mode.
template <int Mode>
void radialPass(const RadialPass& p, int32_t firstRow, int32_t endRow) {
  const double r = p.r;
  for (int32_t y = firstRow; y < endRow; ++y) {
    Color* row = p.out.row(y);
    const Color* sourceRow = p.source != nullptr ? p.source->row(y) : nullptr;
    const uint32_t ry = uint32_t(y) - uint32_t(p.cy);
    const uint32_t rowSquare = ry * ry;
    for (int32_t x = 0; x < p.out.width; ++x) {
      const uint32_t rx = uint32_t(x) - uint32_t(p.cx);
      const double dist = double(distance(int32_t(rx * rx + rowSquare)));
      Color g;
      uint32_t a;
      if (dist <= r) {
        if constexpr (Mode == 1 || Mode == 4) {
          g = Mode == 1 ? p.inner : p.outer;
          a = 0;
        } else {
          g = p.ramp[p.byRadius.truncatedQuotient(dist * 255.0) & 255];
          a = g.a;
        }
      } else if constexpr (Mode == 0) {
        g = p.outer;
        a = 0;
      } else if constexpr (Mode == 1) {
        g = p.ramp[p.byRadius.truncatedQuotient(std::min(dist - r, r) * 255.0) & 255];
        a = g.a;
      } else if constexpr (Mode == 2) {
        g = p.outer;
        a = p.outer.a;
      } else {
        g = p.ramp[mirrorIndex(p.byRadius.truncatedQuotient(dist * 255.0))];
        a = g.a;
      }
      const Color s = sourceRow != nullptr ? sourceRow[x] : kTransparentBlack;
      row[x] = composeOver(s, g, a, p.weights);
    }
  }
}

}  // namespace

// ---- Ramp ----

std::array<int32_t, 256> buildRampTable(uint8_t exponent) {
  float e = float(exponent) / 128.0f;
  if (e > 1.0f) e = toF32(std::pow(double(e), double(4.0f * e)));
  std::array<int32_t, 256> table{};
  for (int32_t i = 0; i < 256; ++i) {
    const float curve = toF32(std::pow(double(i) / 256.0, double(e)));
    table[size_t(i)] = truncToInt32(double(curve) * 256.0);
  }
  return table;
}

std::array<Color, 256> buildRampColours(Color first, Color exponents, Color second) {
  const uint8_t firstChannels[4] = {first.r, first.g, first.b, first.a};
  const uint8_t exponentChannels[4] = {exponents.r, exponents.g, exponents.b, exponents.a};
  const uint8_t secondChannels[4] = {second.r, second.g, second.b, second.a};
  std::array<Color, 256> colours{};
  for (int k = 0; k < 4; ++k) {
    const std::array<int32_t, 256> table = buildRampTable(exponentChannels[k]);
    for (size_t n = 0; n < 256; ++n) {
      const int32_t weight = table[n];
      // 255 - weight is -1 for a weight of 256: the shift is arithmetic.
      const int32_t c = (firstChannels[k] * (255 - weight) + secondChannels[k] * weight) >> 8;
      uint8_t* channels = &colours[n].r;
      channels[k] = uint8_t(c);
    }
  }
  return colours;
}

// ---- Canvas ----

void Canvas::payloadLoaded() {
  resizeBuffer(storedSize.width, storedSize.height);
}

void Canvas::compute() {
  fill(colour.value());
  markClean();
}

// ---- Gradient ----

void Gradient::compute() {
  BitmapOperator* input = bitmapInput(0);
  PixelBuffer* target = beginDrawing(input);
  if (target == nullptr) return;
  PixelBuffer& out = *target;
  const int32_t modeValue = mode.value();
  const Int2 startRel = start.value();
  const Int2 endRel = end.value();
  const std::array<Color, 256> ramp =
      buildRampColours(startColour.value(), exponents.value(), endColour.value());

  const int32_t sx = relativeToPixels(startRel.x, out.width);
  const int32_t sy = relativeToPixels(startRel.y, out.height);
  const int32_t dx = int32_t(uint32_t(relativeToPixels(endRel.x, out.width)) - uint32_t(sx));
  const int32_t dy = int32_t(uint32_t(relativeToPixels(endRel.y, out.height)) - uint32_t(sy));
  const int32_t lengthSquared = int32_t(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
  const double len = double(toF32(std::sqrt(double(lengthSquared))));
  const Divider byLength(len);

  GradientPass pass{out,      sourceBuffer(input, out), ramp.data(), sx, sy, dx, dy,
                    byLength, composeWeights()};
  // Modes 0-3; unknown modes draw as 2.
  static constexpr void (*kPasses[])(const GradientPass&, int32_t, int32_t) = {
      &gradientPass<0>, &gradientPass<1>, &gradientPass<2>, &gradientPass<3>};
  const auto drawRows = kPasses[modeValue >= 0 && modeValue <= 3 ? modeValue : 2];
  forEachRowBand(out.width, out.height,
                 [&](int32_t first, int32_t end) { drawRows(pass, first, end); });
  markClean();
}

// ---- Radial ----

void Radial::compute() {
  BitmapOperator* input = bitmapInput(0);
  PixelBuffer* target = beginDrawing(input);
  if (target == nullptr) return;
  PixelBuffer& out = *target;
  const int32_t modeValue = mode.value();
  const Int2 centreRel = centre.value();
  const Color inner = innerColour.value();
  const Color outer = outerColour.value();
  const std::array<Color, 256> ramp = buildRampColours(inner, exponents.value(), outer);
  const int32_t cx = relativeToPixels(centreRel.x, out.width);
  const int32_t cy = relativeToPixels(centreRel.y, out.height);
  const double r = double(float(radius.value()));
  const Divider byRadius(r);

  RadialPass pass{out,      sourceBuffer(input, out), ramp.data(), inner, outer, cx, cy, r,
                  byRadius, composeWeights()};
  // Modes 0-3; 4 stands for every unknown mode.
  static constexpr void (*kPasses[])(const RadialPass&, int32_t, int32_t) = {
      &radialPass<0>, &radialPass<1>, &radialPass<2>, &radialPass<3>, &radialPass<4>};
  const auto drawRows = kPasses[modeValue >= 0 && modeValue <= 3 ? modeValue : 4];
  forEachRowBand(out.width, out.height,
                 [&](int32_t first, int32_t end) { drawRows(pass, first, end); });
  markClean();
}

// ---- Rect ----

void Rect::compute() {
  BitmapOperator* input = bitmapInput(0);
  PixelBuffer* target = beginDrawing(input);
  if (target == nullptr) return;
  PixelBuffer& out = *target;
  const Int2 pos = position.value();
  const Int2 extent = size.value();
  const Color c = colour.value();
  const int32_t x0 = relativeToPixels(pos.x, out.width);
  const int32_t y0 = relativeToPixels(pos.y, out.height);
  const int32_t x1 =
      relativeToPixels(int32_t(uint32_t(pos.x) + uint32_t(extent.x) + 1u), out.width);
  const int32_t y1 =
      relativeToPixels(int32_t(uint32_t(pos.y) + uint32_t(extent.y) + 1u), out.height);
  // Columns x0 <= x < x1 of the buffer, possibly empty.
  const int32_t left = std::clamp(x0, 0, out.width);
  const int32_t right = std::clamp(x1, left, out.width);

  const PixelBuffer* source = sourceBuffer(input, out);
  const uint8_t* weights = composeWeights();
  if (source == nullptr) {
    const Color outside{c.r, c.g, c.b, 0};
    for (int32_t y = 0; y < out.height; ++y) {
      Color* row = out.row(y);
      if (y < y0 || y >= y1) {
        std::fill(row, row + out.width, outside);
        continue;
      }
      std::fill(row, row + left, outside);
      std::fill(row + left, row + right, c);
      std::fill(row + right, row + out.width, outside);
    }
  } else {
    // Each row is three spans of constant alpha: 0, the colour's alpha, 0. Composing with
    // alpha 0 keeps the source's colour and changes its alpha by a function of that alpha
    // alone, so the spans outside the rectangle are a table look-up.
    std::array<uint8_t, 256> outsideAlpha;
    for (uint32_t a = 0; a < 256; ++a) {
      outsideAlpha[a] = composeOver(Color{0, 0, 0, uint8_t(a)}, c, 0u, weights).a;
    }
    const auto outsideSpan = [&](Color* row, const Color* sourceRow, int32_t from, int32_t to) {
      for (int32_t x = from; x < to; ++x) {
        Color p = sourceRow[x];
        p.a = outsideAlpha[p.a];
        row[x] = p;
      }
    };
    forEachRowBand(out.width, out.height, [&](int32_t firstRow, int32_t endRow) {
      for (int32_t y = firstRow; y < endRow; ++y) {
        Color* row = out.row(y);
        const Color* sourceRow = source->row(y);
        if (y < y0 || y >= y1) {
          outsideSpan(row, sourceRow, 0, out.width);
          continue;
        }
        outsideSpan(row, sourceRow, 0, left);
        for (int32_t x = left; x < right; ++x) row[x] = composeOver(sourceRow[x], c, c.a, weights);
        outsideSpan(row, sourceRow, right, out.width);
      }
    });
  }
  markClean();
}

}  // namespace halvik
