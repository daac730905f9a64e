// Bitmap transforms and selection: Transform2D (rotate, scale and shift the first input with
// wrap-around and bilinear filtering), ImageSize (resample the first input to a size of its
// own, nearest or bilinear) and Switch2D (pass one input through by index). Without an
// input each produces opaque black.
#pragma once

#include <cstdint>

#include "bitmap/bitmap_operator.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

class Transform2D : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 39;
  static constexpr const char* kClassName = "Transform2D";

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  Vector2IntOperator translation{this, "translation", {0, 0}};  // relative
  IntOperator rotation{this, "rotation", 0};                    // 1/255 of a turn
  // Per-axis sampling scale 2^((1 - zoom / 512) x 10 - 5): 256 is 1, 0 is 32, 512 is 1/32.
  Vector2IntOperator zoom{this, "zoom", {256, 256}};
  Vector2IntOperator centre{this, "centre", {128, 128}};  // relative
};

class ImageSize : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 27;
  static constexpr const char* kClassName = "ImageSize";
  static constexpr PayloadShape kPayloadShape = PayloadShape::Fields;
  static constexpr PayloadField kPayloadFields[] = {{PayloadField::Size, "size", nullptr},
                                                    {PayloadField::Parameter, "filter", nullptr}};

  int32_t typeId() const override { return kTypeId; }
  // int32 width, int32 height (resize rule), then the parameter records.
  void load(StreamReader& reader) override;
  void compute() override;
  // The size comes from the stream record only.
  void prepareSize() override {}

  // 0 nearest, 1 bilinear; any other value leaves the pixels as they are.
  IntOperator filter{this, "filter", 0};
};

class Switch2D : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 37;
  static constexpr const char* kClassName = "Switch2D";

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  // Input to pass through: beyond the last input the last, below 0 the first.
  IntOperator index{this, "index", 0};
};

}  // namespace halvik
