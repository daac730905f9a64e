// Merge: blend functions and alpha rules. Each (function, rule) pair is its own instantiation
// of the combining loop, picked once per pass from a table, so the per-pixel work has no
// indirect call. Integer products that could leave the int32 range wrap around in unsigned
// arithmetic, as the engine's 32-bit integers do.
#include "bitmap/merge.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "bitmap/pixel_ops.h"
#include "bitmap/row_bands.h"

namespace halvik {

namespace {

// One combining pass over the overlap rectangle; base is combined in place.
struct Pass {
  Color* base;
  int32_t baseStride;
  const Color* layer;
  int32_t layerStride;
  int32_t columns;
  int32_t rows;
  bool clamp;
  uint8_t compare1[4];
  uint8_t compare2[4];
  const uint16_t* normalWeights;
};

// ---- Blend functions ----
// a is the base channel, b the layer channel, c the channel (0-3 for R, G, B, A).

// The normal function's weight w = (layer alpha x 255) / total alpha (0 for a total of 0),
// tabulated for alphas 0-255 (the only values the alpha rules produce).
const uint16_t* normalWeights() {
  static const std::array<uint16_t, 65536> table = [] {
    std::array<uint16_t, 65536> t{};
    for (uint32_t layer = 0; layer < 256; ++layer) {
      for (uint32_t total = 1; total < 256; ++total) {
        t[layer * 256u + total] = uint16_t(layer * 255u / total);
      }
    }
    return t;
  }();
  return table.data();
}

inline uint32_t normalWeight(int32_t totalAlpha, int32_t layerAlpha, const uint16_t* weights) {
  if (uint32_t(totalAlpha) < 256u && uint32_t(layerAlpha) < 256u) {
    return weights[uint32_t(layerAlpha) * 256u + uint32_t(totalAlpha)];
  }
  return totalAlpha == 0 ? 0u : uint32_t(layerAlpha) * 255u / uint32_t(totalAlpha);
}

template <int F>
inline int32_t blend(int32_t a, int32_t b, int c, int32_t totalAlpha, int32_t layerAlpha,
                     const Pass& pass) {
  if constexpr (F == 0) {  // normal: unsigned, so a weight above 255 wraps around
    // (b w 255) / 65025 is (b w) / 255 exactly while b w 255 stays below 2^32, which holds
    // for every weight of alphas 0-255 (w <= 65025).
    const uint32_t w = normalWeight(totalAlpha, layerAlpha, pass.normalWeights);
    const uint32_t layerPart =
        w <= 65025u ? uint32_t(b) * w / 255u : uint32_t(b) * w * 255u / 65025u;
    return int32_t((255u - w) * uint32_t(a) / 255u + layerPart);
  } else if constexpr (F == 1) {  // multiply
    return (a * b) >> 8;
  } else if constexpr (F == 2) {  // screen
    return 255 - (((255 - b) * (255 - a)) >> 8);
  } else if constexpr (F == 3) {  // overlay
    return a < 128 ? (a * b) >> 7 : 255 - (((255 - b) * (255 - a)) >> 7);
  } else if constexpr (F == 4) {  // dodge
    return b == 255 ? 255 : (a * 256) / (255 - b);
  } else if constexpr (F == 5) {  // add
    return a + b;
  } else if constexpr (F == 6) {  // subtract
    return a - b;
  } else if constexpr (F == 7) {  // and
    return a & b;
  } else if constexpr (F == 8) {  // or
    return a | b;
  } else if constexpr (F == 9) {  // xor
    return a ^ b;
  } else if constexpr (F == 10) {  // modulo
    return b == 0 ? a : a % b;
  } else if constexpr (F == 11) {  // minimum
    return std::min(a, b);
  } else if constexpr (F == 12) {  // maximum
    return std::max(a, b);
  } else if constexpr (F == 13) {  // difference
    return std::abs(a - b);
  } else {  // compare
    return a > b ? pass.compare1[c] : pass.compare2[c];
  }
}

// ---- Alpha rules ----

template <int F, int R>
void combinePass(const Pass& pass, MergeAlphaState& state) {
  int32_t totalAlpha = state.totalAlpha;
  int32_t layerAlpha = state.layerAlpha;
  const bool clampOn = pass.clamp;
  const auto clamped = [clampOn](int32_t x) -> int32_t {
    return clampOn ? std::clamp(x, 0, 255) : (x & 255);
  };
  for (int32_t y = 0; y < pass.rows; ++y) {
    Color* base = pass.base + size_t(y) * size_t(pass.baseStride);
    const Color* layer = pass.layer + size_t(y) * size_t(pass.layerStride);
    for (int32_t x = 0; x < pass.columns; ++x) {
      const Color A = base[x];
      const Color B = layer[x];
      const int32_t aR = A.r, aG = A.g, aB = A.b, aA = A.a;
      const int32_t bR = B.r, bG = B.g, bB = B.b, bA = B.a;
      const auto f = [&](int32_t a, int32_t b, int c) {
        return blend<F>(a, b, c, totalAlpha, layerAlpha, pass);
      };
      if constexpr (R == 0 || R == 4) {
        totalAlpha = R == 0 ? 255 - (((255 - bA) * (255 - aA)) >> 8) : aA;
        layerAlpha = bA;
        const auto mix = [&](int32_t a, int32_t b, int c) {
          return uint8_t(clamped(wrapAdd(wrapMul(f(a, b, c), bA) >> 8, ((255 - bA) * a) >> 8)));
        };
        const uint8_t r = mix(aR, bR, 0), g = mix(aG, bG, 1), bl = mix(aB, bB, 2);
        base[x] = Color{r, g, bl, uint8_t(R == 0 ? totalAlpha : aA)};
      } else if constexpr (R == 1) {
        base[x] = Color{A.r, A.g, A.b, uint8_t(clamped(f(aA, bA, 3)))};
      } else if constexpr (R == 6) {
        base[x] = Color{A.r, A.g, A.b, uint8_t(clamped((aA * bR) / 255))};
      } else {
        if constexpr (R == 2) {
          totalAlpha = 255 - (((255 - bA) * (255 - aA)) >> 8);
          layerAlpha = bA;
          totalAlpha = clamped(f(aA, bA, 3));
        } else if constexpr (R == 3) {
          totalAlpha = (aA * bA) >> 8;
          layerAlpha = bA;
        } else {  // 5
          totalAlpha = bA;
          layerAlpha = bA;
        }
        const uint8_t r = uint8_t(clamped(f(aR, bR, 0)));
        const uint8_t g = uint8_t(clamped(f(aG, bG, 1)));
        const uint8_t bl = uint8_t(clamped(f(aB, bB, 2)));
        base[x] = Color{r, g, bl, uint8_t(totalAlpha)};
      }
    }
  }
  state.totalAlpha = totalAlpha;
  state.layerAlpha = layerAlpha;
}

using PassFunction = void (*)(const Pass&, MergeAlphaState&);

template <size_t... I>
constexpr std::array<PassFunction, sizeof...(I)> makePassTable(std::index_sequence<I...>) {
  return {&combinePass<int(I / Merge::kAlphaRuleCount), int(I % Merge::kAlphaRuleCount)>...};
}

constexpr auto kPassTable = makePassTable(
    std::make_index_sequence<size_t(Merge::kBlendFunctionCount* Merge::kAlphaRuleCount)>{});

// ---- Overlap ----

struct Span {
  int32_t count;
  int32_t baseStart;
  int32_t layerStart;
};

// The layer is centred on the base and shifted; its position is clamped to
// -layerExtent .. baseExtent - 1, so a layer pushed past the far edge still touches the
// base's last column (row) with its first, while one pushed past the near edge touches
// nothing.
Span overlapSpan(int32_t shift, int32_t baseExtent, int32_t layerExtent) {
  const int32_t o =
      std::clamp(wrapAdd(shift, (baseExtent - layerExtent) / 2), -layerExtent, baseExtent - 1);
  if (o < 0) return Span{std::min(layerExtent + o, baseExtent), 0, -o};
  return Span{o > baseExtent - layerExtent ? baseExtent - o : layerExtent, o, 0};
}

}  // namespace

void Merge::compute() {
  BitmapOperator* first = bitmapInput(0);
  if (first == nullptr) {
    BitmapOperator::compute();
    return;
  }
  pull(first);
  prepareSize();
  PixelBuffer& out = bitmap();
  const PixelBuffer& firstPixels = first->bitmap();
  const bool hasBase = out.hasPixels() && firstPixels.pixels.size() == out.pixels.size();
  if (hasBase) std::copy(firstPixels.pixels.begin(), firstPixels.pixels.end(), out.pixels.begin());
  if (inputs.count() == 1) {
    markClean();
    return;
  }

  const int32_t function = blendFunction.value();
  if (function >= 0 && function < kBlendFunctionCount) selectedFunction_ = function;
  const int32_t rule = alphaRule.value();
  if (rule >= 0 && rule < kAlphaRuleCount) selectedRule_ = rule;
  const PassFunction combine =
      kPassTable[size_t(selectedFunction_ * kAlphaRuleCount + selectedRule_)];

  Pass pass{};
  pass.normalWeights = normalWeights();
  pass.clamp = clamp.value() != 0;
  const Color c1 = compareColour1.value(), c2 = compareColour2.value();
  const uint8_t compare1[4] = {c1.r, c1.g, c1.b, c1.a};
  const uint8_t compare2[4] = {c2.r, c2.g, c2.b, c2.a};
  std::copy(compare1, compare1 + 4, pass.compare1);
  std::copy(compare2, compare2 + 4, pass.compare2);
  const Int2 shift = offset.value();

  for (int32_t i = 1; i < inputs.count(); ++i) pull(inputs[i]);

  for (int32_t i = 1; i < inputs.count() && hasBase; ++i) {
    const BitmapOperator* layerOperator = bitmapInput(i);
    if (layerOperator == nullptr) continue;
    const PixelBuffer& layer = layerOperator->bitmap();
    if (!layer.hasPixels()) continue;
    const Span columns = overlapSpan(shift.x, out.width, layer.width);
    const Span rows = overlapSpan(shift.y, out.height, layer.height);
    if (columns.count <= 0 || rows.count <= 0) continue;
    pass.base = out.row(rows.baseStart) + columns.baseStart;
    pass.baseStride = out.width;
    pass.layer = layer.row(rows.layerStart) + columns.layerStart;
    pass.layerStride = layer.width;
    pass.columns = columns.count;
    pass.rows = rows.count;
    // Every rule sets the alphas it reads from the pixel at hand, or leaves them as they came
    // in: each band starts from the incoming state, and the band with the last row leaves
    // the state for the next pass.
    const MergeAlphaState incoming = alphaState_;
    forEachRowBand(pass.columns, pass.rows, [&](int32_t firstRow, int32_t endRow) {
      Pass band = pass;
      band.base += size_t(firstRow) * size_t(pass.baseStride);
      band.layer += size_t(firstRow) * size_t(pass.layerStride);
      band.rows = endRow - firstRow;
      MergeAlphaState state = incoming;
      combine(band, state);
      if (endRow == pass.rows) alphaState_ = state;
    });
  }
  markClean();
}

}  // namespace halvik
