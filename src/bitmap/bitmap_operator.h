// BitmapOperator: an operator that computes a 32-bit image on the CPU into its PixelBuffer.
// Readers follow one pull protocol: if the source is dirty, compute it; then take its pixels.
//
// Size rule shared by every bitmap operator: prepareSize (at every invalidate and at the start
// of a compute) gives the buffer the first input's size, or defaultBitmapSize without an
// input. A buffer is only reallocated when its size really changes.
//
// Pixel storage is allocated when the buffer is first used (by a compute, or a reader of the
// bitmap), not when the operator is made or loaded: loading a project, or reading one only to
// check it, allocates no pixels. What a first use finds is exactly what an eager buffer would
// hold (transparent black from the constructor, opaque black after a resize).
#pragma once

#include <cstdint>
#include <vector>

#include "core/value_types.h"
#include "graph/operator.h"
#include "graph/operator_class.h"

namespace halvik {

// Rows of 4-byte pixels R, G, B, A, top row first, rows contiguous.
struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Color> pixels;  // empty when the size holds no pixel

  // False for sizes without pixels (a side of 0 or less, or a failed allocation): every
  // operation then writes nothing and readers read nothing.
  bool hasPixels() const { return !pixels.empty(); }
  Color* row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
  const Color* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
};

// The size match used by prepareSize, Canvas, ImageSize and Switch2D: the same size keeps the
// pixels; any other size stores the new width and height and gives fresh opaque black pixels
// (no storage when the size holds no pixel). Contents are never carried over.
void resize(PixelBuffer& buffer, int32_t width, int32_t height);

// The program-wide default size (512 x 512).
constexpr BitmapSize defaultBitmapSize{512, 512};

class BitmapOperator : public Operator {
 public:
  static constexpr OperatorFamily kFamily = OperatorFamily::Bitmap;

  // The buffer starts at this size, cleared to transparent black.
  BitmapOperator(int32_t width = defaultBitmapSize.width,
                 int32_t height = defaultBitmapSize.height);

  // prepareSize, every pixel opaque black, markClean.
  void compute() override;
  // prepareSize first, then the Operator behaviour.
  void invalidate() override;

  PixelBuffer& bitmap() { return materialized(); }
  const PixelBuffer& bitmap() const { return materialized(); }
  PixelBuffer& pixels() { return materialized(); }
  const PixelBuffer& pixels() const { return materialized(); }

  // With a bitmap as first input: that input's size; otherwise defaultBitmapSize.
  virtual void prepareSize();

 protected:
  // Input `index` when it is a bitmap operator, else null (a wrongly wired input is treated
  // as absent rather than misread).
  BitmapOperator* bitmapInput(int32_t index) const;
  // The start of a compute that draws over an optional bitmap input: computes the input if
  // it is dirty, sizes the buffer (prepareSize) and returns the buffer to draw into; null,
  // with the operator marked clean, when the size holds no pixel.
  PixelBuffer* beginDrawing(BitmapOperator* input);
  // Fills the whole buffer with one colour.
  void fill(Color colour);
  // resize on the own buffer; storage not yet allocated stays unallocated.
  void resizeBuffer(int32_t width, int32_t height);

 private:
  PixelBuffer& materialized() const;

  mutable PixelBuffer buffer_;
  // Storage is allocated on first use, with this colour.
  mutable bool allocated_ = false;
  Color firstColour_{0, 0, 0, 0};
};

}  // namespace halvik
