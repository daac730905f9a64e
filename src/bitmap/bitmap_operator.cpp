// The bitmap base: pixel buffer sizing and the opaque black default result.
#include "bitmap/bitmap_operator.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

#include "bitmap/pixel_ops.h"

namespace halvik {

namespace {

constexpr Color kOpaqueBlack{0, 0, 0, 255};

// Allocates width x height pixels of one colour; no storage for sizes without pixels or
// when the allocation fails.
void allocate(PixelBuffer& buffer, Color colour) {
  // The old storage is released first, so old and new pixels need not fit in memory together.
  buffer.pixels.clear();
  buffer.pixels.shrink_to_fit();
  // Both sides must be positive: a product of two negative sides is positive but holds no
  // row a loop could walk.
  if (buffer.width <= 0 || buffer.height <= 0) return;
  try {
    // Each side is widened before multiplying, so the product cannot overflow 32-bit arithmetic.
    buffer.pixels.assign(size_t(buffer.width) * size_t(buffer.height), colour);
  } catch (const std::bad_alloc&) {
    buffer.pixels = {};
  } catch (const std::length_error&) {
    buffer.pixels = {};
  }
}

}  // namespace

const uint8_t* composeWeights() {
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (uint32_t a = 0; a < 256; ++a) {
      for (uint32_t sourceAlpha = 0; sourceAlpha < 256; ++sourceAlpha) {
        // The result is never zero, so the division below is defined: both alphas 0 give 255 -
        // (65025 >> 8) = 1. With both at 128 it is 192, and the stored weight is 32640 / 192 =
        // 170.
        const uint32_t outA = 255u - (((255u - a) * (255u - sourceAlpha)) >> 8);
        t[a * 256u + sourceAlpha] = uint8_t((a * 255u) / outA);
      }
    }
    return t;
  }();
  return table.data();
}

void resize(PixelBuffer& buffer, int32_t width, int32_t height) {
  // An unchanged size also skips a new attempt after a failed allocation.
  if (buffer.width == width && buffer.height == height) return;
  buffer.width = width;
  buffer.height = height;
  allocate(buffer, kOpaqueBlack);
}

BitmapOperator::BitmapOperator(int32_t width, int32_t height) {
  buffer_.width = width;
  buffer_.height = height;
}

PixelBuffer& BitmapOperator::materialized() const {
  if (!allocated_) {
    // Set even if the allocation yields nothing, so later reads do not try again at the same size.
    allocated_ = true;
    allocate(buffer_, firstColour_);
  }
  return buffer_;
}

void BitmapOperator::resizeBuffer(int32_t width, int32_t height) {
  if (allocated_) {
    resize(buffer_, width, height);
  } else if (buffer_.width != width || buffer_.height != height) {
    buffer_.width = width;
    buffer_.height = height;
    // A later first use must find what resize would have left, so the constructor's transparent
    // black no longer applies.
    firstColour_ = kOpaqueBlack;
  }
}

void BitmapOperator::compute() {
  prepareSize();
  fill(kOpaqueBlack);
  markClean();
}

void BitmapOperator::invalidate() {
  prepareSize();
  Operator::invalidate();
}

void BitmapOperator::prepareSize() {
  if (const BitmapOperator* source = bitmapInput(0)) {
    // Reads the source's size fields directly, because going through bitmap() would allocate its
    // pixels just to learn the size.
    resizeBuffer(source->buffer_.width, source->buffer_.height);
  } else {
    resizeBuffer(defaultBitmapSize.width, defaultBitmapSize.height);
  }
}

BitmapOperator* BitmapOperator::bitmapInput(int32_t index) const {
  if (index < 0 || index >= inputs.count()) return nullptr;
  // The cast yields null for an unconnected input as well as for an operator of another family.
  return dynamic_cast<BitmapOperator*>(inputs[index]);
}

PixelBuffer* BitmapOperator::beginDrawing(BitmapOperator* input) {
  // The input is pulled before sizing because its compute may change its size. On success the
  // operator is not marked clean here; that is left to the caller once it has drawn.
  pull(input);
  prepareSize();
  PixelBuffer& out = materialized();
  if (!out.hasPixels()) {
    markClean();
    return nullptr;
  }
  return &out;
}

void BitmapOperator::fill(Color colour) {
  PixelBuffer& buffer = materialized();
  std::fill(buffer.pixels.begin(), buffer.pixels.end(), colour);
}

}  // namespace halvik
