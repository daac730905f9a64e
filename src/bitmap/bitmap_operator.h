// BitmapOperator: an operator that computes a 32-bit image on the CPU into its PixelBuffer.
// Readers follow one pull protocol: if the source is dirty, compute it; then take its pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/operator.h"
#include "graph/value_types.h"

namespace halvik {

// Rows of 4-byte pixels R, G, B, A, top row first, rows contiguous.
struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Color> pixels;  // empty when width x height <= 0

  Color* row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
  const Color* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
};

struct BitmapSize {
  int32_t width = 512;
  int32_t height = 512;
};

// The program-wide default size (512 x 512).
constexpr BitmapSize defaultBitmapSize{512, 512};

class BitmapOperator : public Operator {
 public:
  BitmapOperator(int32_t width = defaultBitmapSize.width,
                 int32_t height = defaultBitmapSize.height);

  // prepareSize, every pixel opaque black, markClean.
  void compute() override;
  // prepareSize first, then the Operator behaviour.
  void invalidate() override;

  PixelBuffer& bitmap() { return buffer_; }
  const PixelBuffer& bitmap() const { return buffer_; }
  PixelBuffer& pixels() { return buffer_; }
  const PixelBuffer& pixels() const { return buffer_; }

  // With an input: the first input's size; otherwise defaultBitmapSize.
  virtual void prepareSize();

 private:
  PixelBuffer buffer_;
};

}  // namespace halvik
