#include "bitmap/bitmap_operator.h"

namespace halvik {

// Placeholder bodies; the bitmap subsystem gives them their full behaviour.
BitmapOperator::BitmapOperator(int32_t width, int32_t height) {
  buffer_.width = width;
  buffer_.height = height;
  if (width > 0 && height > 0) buffer_.pixels.assign(size_t(width) * size_t(height), Color{});
}

void BitmapOperator::compute() { markClean(); }

void BitmapOperator::invalidate() { Operator::invalidate(); }

void BitmapOperator::prepareSize() {}

}  // namespace halvik
