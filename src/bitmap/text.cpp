// Text: stream payload and compute; the drawing itself is the platform text rasteriser's.
#include "bitmap/text.h"

#include <algorithm>
#include <utility>

#include "bitmap/pixel_ops.h"
#include "graph/code_page.h"
#include "graph/project_world.h"
#include "platform/text_rasterizer.h"

namespace halvik {

namespace {

// What the project's text has been told by the rasteriser (see TextNotes).
struct TextWorld : ProjectWorld::Part {
  static constexpr char kWorldPartKey = 0;
  TextNotes notes;
};

}  // namespace

namespace {

static_assert(sizeof(Color) == 4, "a pixel is four bytes R, G, B, A");

}  // namespace

Text::Text() {
  bindClass(*this);
  unicodeText_ = windows1252ToUnicode(text_);
}

void Text::setFont(std::string font) {
  font_ = std::move(font);
  invalidate();
}

void Text::setText(std::string text) {
  text_ = std::move(text);
  unicodeText_ = windows1252ToUnicode(text_);
  invalidate();
}

void Text::payloadLoaded() {
  unicodeText_ = windows1252ToUnicode(text_);
}

void Text::compute() {
  BitmapOperator* input = bitmapInput(0);
  PixelBuffer* target = beginDrawing(input);
  if (target == nullptr) return;
  PixelBuffer& out = *target;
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
  line.emPoints = float(wrapMul(size.value(), out.height)) / 256.0f;
  line.style = style.value();
  line.renderingMode = int32_t(uint32_t(renderingHint.value()) + 1u);
  line.colour = colour.value();
  line.x = float(wrapMul(corner.x, out.width)) / 256.0f;
  line.y = float(wrapMul(corner.y, out.height)) / 256.0f;
  line.text = unicodeText_;
  // A missing font draws nothing, and a missing face draws with another: each project is
  // told so once (its world's notes), whatever another project loaded before was told.
  TextNotes* notes = world() != nullptr ? &world()->part<TextWorld>().notes : nullptr;
  textRasterizer().drawLine(
      RgbaImage{reinterpret_cast<uint8_t*>(out.pixels.data()), out.width, out.height}, line, notes);
  markClean();
}

}  // namespace halvik
