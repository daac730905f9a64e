// Bitmap transforms and selection: Transform2D (rotate, scale and shift the first input with
// wrap-around and bilinear filtering), ImageSize (resample the first input to a size of its
// own, nearest or bilinear) and Switch2D (pass one input through by index). Without an
// input each produces opaque black.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/bitmap_operator.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

class Transform2D : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 39;
  static constexpr const char* kClassName = "Transform2D";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Bitmap, InputSlot::One}};

  Transform2D() { bindClass(*this); }

  void compute() override;

  Vector2IntOperator translation;  // relative
  IntOperator rotation;            // 1/255 of a turn
  // Per-axis sampling scale 2^((1 - zoom / 512) x 10 - 5): 256 is 1, 0 is 32, 512 is 1/32.
  Vector2IntOperator zoom;
  Vector2IntOperator centre;  // relative

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Transform2D> kPayload[] = {
      {&Transform2D::translation, "translation", {0, 0}},
      {&Transform2D::rotation, "rotation", 0},
      {&Transform2D::zoom, "zoom", {256, 256}},
      {&Transform2D::centre, "centre", {128, 128}},
  };

 private:
  std::vector<double> columnCos_, columnSin_;  // per column, reused by every compute
};

class ImageSize : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 27;
  static constexpr const char* kClassName = "ImageSize";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Bitmap, InputSlot::One}};

  ImageSize() { bindClass(*this); }

  // The stored size becomes the buffer's size (resize rule).
  void payloadLoaded() override;
  void compute() override;
  // The size comes from the stream record only.
  void prepareSize() override {}

  // 0 nearest, 1 bilinear; any other value leaves the pixels as they are.
  IntOperator filter;
  // The size record as read; the buffer takes it when the payload is loaded.
  BitmapSize storedSize;

  // The stream payload: int32 width, int32 height, then the filter.
  static constexpr NamedValue kFilterNames[] = {{0, "nearest"}, {1, "linear"}};

  static constexpr Field<ImageSize> kPayload[] = {
      {&ImageSize::storedSize, "size", defaultBitmapSize},
      {&ImageSize::filter, "filter", 0, kFilterNames},
  };
};

class Switch2D : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 37;
  static constexpr const char* kClassName = "Switch2D";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"choices", OperatorFamily::Bitmap, InputSlot::Many}};

  Switch2D() { bindClass(*this); }

  void compute() override;

  // Input to pass through: beyond the last input the last, below 0 the first.
  IntOperator index;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Switch2D> kPayload[] = {
      {&Switch2D::index, "index", 0},
  };
};

}  // namespace halvik
