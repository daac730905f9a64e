// Fill and gradient generators: Canvas (one colour at a size of its own), Gradient (a linear
// ramp between two points), Radial (a circular ramp) and Rect (a filled rectangle). Gradient,
// Radial and Rect draw over their first input (and take its size) or over transparent black.
#pragma once

#include <array>
#include <cstdint>

#include "bitmap/bitmap_operator.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

// One channel's ramp curve: entry i is trunc(pow(i / 256, e) x 256) with e = exponent / 128,
// and e replaced by pow(e, 4e) above 1. 128 is the identity; 0 gives 256 everywhere.
std::array<int32_t, 256> buildRampTable(uint8_t exponent);

// The colour at each ramp index between a first and a second colour, per channel curve.
std::array<Color, 256> buildRampColours(Color first, Color exponents, Color second);

class Canvas : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 18;
  static constexpr const char* kClassName = "Canvas";
  static constexpr PayloadShape kPayloadShape = PayloadShape::Fields;
  static constexpr PayloadField kPayloadFields[] = {{PayloadField::Size, "size", nullptr},
                                                    {PayloadField::Parameter, "colour", nullptr}};

  int32_t typeId() const override { return kTypeId; }
  // int32 width, int32 height (resize rule), then the parameter records.
  void load(StreamReader& reader) override;
  void compute() override;
  // The size comes from the stream record only.
  void prepareSize() override {}

  ColorOperator colour{this, "colour", rgba(255, 255, 255, 255)};
};

class Gradient : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 24;
  static constexpr const char* kClassName = "Gradient";

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  IntOperator mode{this, "mode", 0};
  Vector2IntOperator start{this, "start", {64, 64}};
  Vector2IntOperator end{this, "end", {128, 64}};
  ColorOperator startColour{this, "startColour", rgba(0, 0, 0, 255)};
  ColorOperator exponents{this, "exponents", rgba(128, 128, 128, 128)};
  ColorOperator endColour{this, "endColour", rgba(0, 0, 0, 0)};
};

class Radial : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 34;
  static constexpr const char* kClassName = "Radial";

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  IntOperator mode{this, "mode", 0};
  Vector2IntOperator centre{this, "centre", {128, 128}};
  IntOperator radius{this, "radius", 128};
  ColorOperator innerColour{this, "innerColour", rgba(0, 0, 0, 255)};
  ColorOperator exponents{this, "exponents", rgba(128, 128, 128, 128)};
  ColorOperator outerColour{this, "outerColour", rgba(0, 0, 0, 0)};
};

class Rect : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 35;
  static constexpr const char* kClassName = "Rect";

  int32_t typeId() const override { return kTypeId; }
  void compute() override;

  Vector2IntOperator position{this, "position", {64, 64}};
  Vector2IntOperator size{this, "size", {128, 128}};
  ColorOperator colour{this, "colour", rgba(0, 0, 0, 255)};
};

}  // namespace halvik
