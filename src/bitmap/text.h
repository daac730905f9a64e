// Text: one line of text drawn over a copy of the first input (or over transparent black)
// with the platform text rasteriser. Family and text are strings of the stream, fixed after
// loading; position, colour, size, style and rendering hint are value parameters and may be
// animated.
#pragma once

#include <cstdint>
#include <string>

#include "bitmap/bitmap_operator.h"
#include "graph/operator_registry.h"
#include "graph/value_operators.h"

namespace halvik {

class Text : public BitmapOperator {
 public:
  static constexpr int32_t kTypeId = 38;
  static constexpr const char* kClassName = "Text";
  static constexpr InputCount kInputCount = InputCount::Prefix;
  static constexpr InputSlot kInputs[] = {{"source", OperatorFamily::Bitmap, InputSlot::Optional}};
  Text();

  // Converts the loaded text once.
  void payloadLoaded() override;
  void compute() override;

  // The strings as stored (8-bit Windows-1252 bytes). Setting one invalidates the operator.
  const std::string& font() const { return font_; }
  const std::string& text() const { return text_; }
  void setFont(std::string font);
  void setText(std::string text);

  // Top-left of the layout box in 1/256 of the bitmap's size.
  Vector2IntOperator position;
  ColorOperator colour;
  // Em size in points per 256 rows of the bitmap.
  IntOperator size;
  // 1 bold, 2 italic, 4 underline, 8 strikeout.
  IntOperator style;
  // The rasteriser's rendering mode minus one (3: antialiased).
  IntOperator renderingHint;

 private:
  std::string font_;
  std::string text_;
  // The text converted once per change, so a compute does no conversion.
  std::u32string unicodeText_;

 public:
  // The stream payload: parameter records and zero-terminated strings in order.
  // The rasterizer's rendering hint, one less than the hint it is given.
  static constexpr NamedValue kRenderingHintNames[] = {
      {-1, "systemDefault"},   {0, "singleBitGridFit"}, {1, "singleBit"},
      {2, "antialiasGridFit"}, {3, "antialias"},        {4, "clearTypeGridFit"},
  };

  static constexpr Field<Text> kPayload[] = {
      {&Text::position, "position", {64, 64}},
      {&Text::colour, "colour", rgba(0, 0, 0, 255)},
      Field<Text>{&Text::size, "size", 24}.within(1, kUnbounded, "a size below 1 draws no text"),
      {&Text::font_, "font", "Arial"},
      Field<Text>{&Text::style, "style", 0}.within(0, 15, "flags above 8 are ignored"),
      {&Text::renderingHint, "renderingHint", 3, kRenderingHintNames},
      {&Text::text_, "text", "Text"},
  };
};

}  // namespace halvik
