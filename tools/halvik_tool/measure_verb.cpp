// The measure verb: how large a Text operator's line is in its bitmap, for placing and
// centring it. The line is drawn alone (white on transparent, as the operator would draw it
// at the time) and its ink measured: the em in pixels, the ink's box, its width and height,
// and the position that centres it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "bitmap/pixel_ops.h"
#include "bitmap/text.h"
#include "graph/code_page.h"
#include "halvik_tool/scoped_project.h"
#include "halvik_tool/tool.h"
#include "platform/text_rasterizer.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"

namespace halvik::tool {

int measureVerb(const MeasureOptions& options, std::ostream& out, std::ostream& err) {
  const ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  int32_t index = 0;
  if (!findMainOperator(file, options.input, options.operatorName, index, err)) {
    return kInvalidInput;
  }
  ScopedProject scoped;
  std::string error;
  if (!scoped.load(file.bytes, DisplaySettings{}, error)) {
    err << options.input << ": " << error << "\n";
    return kInvalidInput;
  }
  const size_t position = file.document->loading.nodes.size() + size_t(index) - 1;
  auto* text = dynamic_cast<Text*>(scoped.project().operators.at(position).get());
  if (text == nullptr) {
    const OperatorClass* c = operatorCatalog().find(scoped.project().operators[position]->typeId());
    err << options.input << ": operator '" << options.operatorName << "' is a "
        << (c != nullptr ? c->className : "?") << ", not a Text\n";
    return kInvalidInput;
  }
  scoped.setTime(float(options.time));
  if (text->isDirty()) text->compute();
  const int32_t width = text->pixels().width, height = text->pixels().height;
  if (width <= 0 || height <= 0) {
    err << options.input << ": Text '" << options.operatorName << "' has no pixels (size " << width
        << "x" << height << ")\n";
    return kInvalidInput;
  }

  // The line alone, as Text::compute lays it out.
  std::vector<Color> pixels(size_t(width) * size_t(height), Color{0, 0, 0, 0});
  const std::u32string characters = windows1252ToUnicode(text->text());
  const Int2 corner = text->position.value();
  TextLine line;
  line.family = text->font();
  line.emPoints = float(wrapMul(text->size.value(), height)) / 256.0f;
  line.style = text->style.value();
  line.renderingMode = int32_t(uint32_t(text->renderingHint.value()) + 1u);
  line.colour = Color{255, 255, 255, 255};
  line.x = float(wrapMul(corner.x, width)) / 256.0f;
  line.y = float(wrapMul(corner.y, height)) / 256.0f;
  line.text = characters;
  if (!textRasterizer().drawLine({reinterpret_cast<uint8_t*>(pixels.data()), width, height},
                                 line)) {
    err << options.input << ": " << textRasterizer().lastError() << "\n";
    return kInvalidInput;
  }
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[size_t(y) * size_t(width) + size_t(x)].a == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const double em = double(line.emPoints) * 96.0 / 72.0;
  char head[160];
  std::snprintf(head, sizeof head, "%s: size %d on a %dx%d bitmap: an em of %.1f pixels\n",
                options.operatorName.c_str(), text->size.value(), width, height, em);
  out << head;
  if (right < 0) {
    out << "no ink inside the bitmap (an empty text, or a line outside it)\n";
    return kOk;
  }
  const int inkWidth = right - left + 1, inkHeight = bottom - top + 1;
  // The corner that puts the ink's middle at the bitmap's: the same shift of the layout box,
  // in 256ths of the bitmap.
  const double shiftX = (width - inkWidth) / 2.0 - left, shiftY = (height - inkHeight) / 2.0 - top;
  const long centredX = std::lround(double(corner.x) + shiftX * 256.0 / width);
  const long centredY = std::lround(double(corner.y) + shiftY * 256.0 / height);
  char body[320];
  std::snprintf(body, sizeof body,
                "ink: %d x %d pixels, from (%d, %d) to (%d, %d)\n"
                "position now [%d, %d]; centred: position: [%ld, %ld]\n",
                inkWidth, inkHeight, left, top, right, bottom, corner.x, corner.y, centredX,
                centredY);
  out << body;
  return kOk;
}

}  // namespace halvik::tool
