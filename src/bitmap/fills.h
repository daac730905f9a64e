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
  static constexpr InputCount kInputCount = InputCount::Prefix;

  Canvas() { bindClass(*this); }

  // The stored size becomes the buffer's size (resize rule).
  void payloadLoaded() override;
  void compute() override;
  // The size comes from the stream record only.
  void prepareSize() override {}

  ColorOperator colour;
  // The size record as read; the buffer takes it when the payload is loaded.
  BitmapSize storedSize;

  // The stream payload: int32 width, int32 height, then the colour.
  static constexpr Field<Canvas> kPayload[] = {
      {&Canvas::storedSize, "size", defaultBitmapSize},
      {&Canvas::colour, "colour", rgba(255, 255, 255, 255)},
  };
};

class Gradient : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 24;
  static constexpr const char* kClassName = "Gradient";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Bitmap, InputSlot::Optional}};

  Gradient() { bindClass(*this); }

  void compute() override;

  IntOperator mode;
  Vector2IntOperator start;
  Vector2IntOperator end;
  ColorOperator startColour;
  ColorOperator exponents;
  ColorOperator endColour;

  // How positions beyond the start and end points are drawn.
  static constexpr NamedValue kModeNames[] = {
      {0, "clip"},            // transparent beyond both ends
      {1, "symmetric"},       // end colour at both ends, start colour in the middle; clipped
      {2, "extend"},          // the end colours go on beyond the ends
      {3, "mirroredRepeat"},  // the ramp repeats back and forth
  };

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Gradient> kPayload[] = {
      {&Gradient::mode, "mode", 0, kModeNames},
      {&Gradient::start, "start", {64, 64}},
      {&Gradient::end, "end", {128, 64}},
      {&Gradient::startColour, "startColour", rgba(0, 0, 0, 255)},
      {&Gradient::exponents, "exponents", rgba(128, 128, 128, 128)},
      {&Gradient::endColour, "endColour", rgba(0, 0, 0, 0)},
  };
};

class Radial : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 34;
  static constexpr const char* kClassName = "Radial";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Bitmap, InputSlot::Optional}};

  Radial() { bindClass(*this); }

  void compute() override;

  IntOperator mode;
  Vector2IntOperator centre;
  IntOperator radius;
  ColorOperator innerColour;
  ColorOperator exponents;
  ColorOperator outerColour;

  // What is drawn inside and outside the circle.
  static constexpr NamedValue kModeNames[] = {
      {0, "clip"},            // the ramp inside, transparent outside
      {1, "ring"},            // transparent inside, a ring of the ramp outside
      {2, "extend"},          // the ramp inside, the outer colour outside
      {3, "mirroredRepeat"},  // rings of the ramp repeating outward
  };

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Radial> kPayload[] = {
      {&Radial::mode, "mode", 0, kModeNames},
      {&Radial::centre, "centre", {128, 128}},
      {&Radial::radius, "radius", 128},
      {&Radial::innerColour, "innerColour", rgba(0, 0, 0, 255)},
      {&Radial::exponents, "exponents", rgba(128, 128, 128, 128)},
      {&Radial::outerColour, "outerColour", rgba(0, 0, 0, 0)},
  };
};

class Rect : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 35;
  static constexpr const char* kClassName = "Rect";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Bitmap, InputSlot::Optional}};

  Rect() { bindClass(*this); }

  void compute() override;

  Vector2IntOperator position;
  Vector2IntOperator size;
  ColorOperator colour;

  // The stream payload: the parameters in order, with their defaults.
  static constexpr Field<Rect> kPayload[] = {
      {&Rect::position, "position", {64, 64}},
      {&Rect::size, "size", {128, 128}},
      {&Rect::colour, "colour", rgba(0, 0, 0, 255)},
  };
};

}  // namespace halvik
