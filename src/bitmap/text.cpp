// Text: stream payload and compute; the drawing itself is the platform text rasteriser's.
#include "bitmap/text.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "graph/stream_reader.h"
#include "platform/text_rasterizer.h"

namespace halvik {

namespace {

static_assert(sizeof(Color) == 4, "a pixel is four bytes R, G, B, A");

constexpr size_t kFontField = 3;
constexpr size_t kTextField = 6;

// The engine's 32-bit integer product, wrapping around instead of overflowing.
int32_t wrappingProduct(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) * uint32_t(b));
}

}  // namespace

Text::Text()
    : font_(kPayloadFields[kFontField].defaultText),
      text_(kPayloadFields[kTextField].defaultText),
      unicodeText_(windows1252ToUnicode(text_)) {}

void Text::setFont(std::string font) {
  font_ = std::move(font);
  invalidate();
}

void Text::setText(std::string text) {
  text_ = std::move(text);
  unicodeText_ = windows1252ToUnicode(text_);
  invalidate();
}

void Text::load(StreamReader& reader) {
  const std::vector<Operator*> params = parameters();
  size_t nextParameter = 0;
  for (size_t i = 0; i < std::size(kPayloadFields); ++i) {
    const PayloadField& field = kPayloadFields[i];
    if (field.kind == PayloadField::Parameter) {
      if (nextParameter < params.size()) params[nextParameter++]->load(reader);
      continue;
    }
    std::string value = reader.readString(field.name);
    // A string cut off by the end of the data keeps the default (the reader holds the error).
    if (!reader.ok()) continue;
    if (i == kFontField) font_ = std::move(value);
    if (i == kTextField) text_ = std::move(value);
  }
  unicodeText_ = windows1252ToUnicode(text_);
}

void Text::compute() {
  BitmapOperator* input = bitmapInput(0);
  pull(input);
  prepareSize();
  PixelBuffer& out = bitmap();
  if (!out.hasPixels()) {
    markClean();
    return;
  }
  const PixelBuffer* source = input != nullptr ? &input->bitmap() : nullptr;
  if (source != nullptr && source->width == out.width && source->height == out.height &&
      source->pixels.size() == out.pixels.size()) {
    std::copy(source->pixels.begin(), source->pixels.end(), out.pixels.begin());
  } else {
    fill(Color{0, 0, 0, 0});
  }

  const Int2 corner = position.value();
  TextLine line;
  line.family = font_;
  // Integer products first, then float: positions keep their fractions.
  line.emPoints = float(wrappingProduct(size.value(), out.height)) / 256.0f;
  line.style = style.value();
  line.renderingMode = int32_t(uint32_t(renderingHint.value()) + 1u);
  line.colour = colour.value();
  line.x = float(wrappingProduct(corner.x, out.width)) / 256.0f;
  line.y = float(wrappingProduct(corner.y, out.height)) / 256.0f;
  line.text = unicodeText_;
  // A missing font draws nothing; the application reports the rasteriser's lastError.
  textRasterizer().drawLine(
      RgbaImage{reinterpret_cast<uint8_t*>(out.pixels.data()), out.width, out.height}, line);
  markClean();
}

}  // namespace halvik
