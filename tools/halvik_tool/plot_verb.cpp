// The plot verb: anything with a value over time, over a span of the timeline, as a PNG: a
// float operator's value (or each of its float outputs), one parameter of an operator
// (`label.parameter`, each component), or, for any other operator (a layer, an effect, a
// camera), every parameter the project animates or links. A sample per pixel column, a value
// grid with labelled values, bar and beat lines from the project's tempo (second marks
// without one), a legend when there is more than one line, drawn with our own pixels and the
// engine's text rasteriser. Time is the timeline's: a curve that a clip plays on its own
// local time is shown as the timeline drives it outside clips.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "graph/project_annotations.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "halvik_tool/scoped_project.h"
#include "halvik_tool/tool.h"
#include "platform/text_rasterizer.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"

namespace halvik::tool {

namespace {

constexpr int kLeftMargin = 64;  // room for the value labels
constexpr int kRightMargin = 16;
constexpr int kTopMargin = 12;
constexpr int kBottomMargin = 28;  // room for the time labels
constexpr float kLabelPoints = 8.0f;
constexpr int kLabelCharacterWidth = 7;  // about, for right-aligned value labels
constexpr const char* kLabelFont = "DejaVu Sans";
constexpr double kDefaultSpan = 10.0;  // seconds, for a project without clips
const Color kBackground{255, 255, 255, 255};
const Color kGrid{225, 225, 225, 255};
const Color kBarLine{170, 170, 190, 255};
const Color kBeatLine{236, 236, 242, 255};
const Color kAxis{60, 60, 60, 255};
const Color kLabel{40, 40, 40, 255};
// One colour per line: x, y, z, w of one value, then further values.
constexpr Color kCurveColours[] = {{214, 39, 40, 255},   {31, 119, 180, 255}, {44, 160, 44, 255},
                                   {148, 103, 189, 255}, {255, 127, 14, 255}, {23, 190, 207, 255},
                                   {140, 86, 75, 255},   {227, 119, 194, 255}};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height) {
    std::fill(pixels_.begin(), pixels_.end(), kBackground);
  }
  void set(int x, int y, Color c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y) * width_ + x] = c;
  }
  void vertical(int x, int y0, int y1, Color c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) set(x, y, c);
  }
  void horizontal(int y, int x0, int x1, Color c) {
    for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  // Text whose top-left corner is at x, y; moved left where it would run off the right edge.
  bool text(int x, int y, const std::string& utf8, Color colour) {
    x = std::min(x, width_ - 2 - kLabelCharacterWidth * int(utf8.size()));
    std::u32string characters;
    appendUtf8AsUnicode(utf8, characters);
    TextLine line;
    line.family = kLabelFont;
    line.emPoints = kLabelPoints;
    line.colour = colour;
    line.x = float(x);
    line.y = float(y);
    line.text = characters;
    return textRasterizer().drawLine({reinterpret_cast<uint8_t*>(pixels_.data()), width_, height_},
                                     line);
  }
  const uint8_t* rgba() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }

 private:
  int width_, height_;
  std::vector<Color> pixels_;
};

// A step of 1, 2 or 5 times a power of ten, so that span / step is about `count`.
double niceStep(double span, int count) {
  const double raw = span / std::max(1, count);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10.0 * power;
}

std::string number(double v) {
  if (std::fabs(v) < 1e-12) v = 0.0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// One line of the plot: a name for the legend and how to read its value.
struct Series {
  std::string name;
  std::function<double()> value;
};

// How to read a scalar value operator (Float or Int), or nothing.
std::function<double()> scalarReader(Operator* op) {
  if (FloatOperator* f = op != nullptr ? op->asFloatOperator() : nullptr) {
    return [f] { return double(f->value()); };
  }
  if (auto* i = dynamic_cast<IntOperator*>(op)) return [i] { return double(i->value()); };
  return nullptr;
}

// The lines of a parameter: itself, or each of its components (name.x ... or .r ...).
void addParameter(ValueOperator& value, const std::string& name, std::vector<Series>& out) {
  if (std::function<double()> read = scalarReader(&value)) {
    out.push_back({name, std::move(read)});
    return;
  }
  static constexpr const char* kVector[] = {"x", "y", "z", "w"};
  static constexpr const char* kColour[] = {"r", "g", "b", "a"};
  const char* const* names = value.kind() == ValueKind::Color ? kColour : kVector;
  const std::vector<Operator*> components = value.parameters();
  for (size_t k = 0; k < components.size() && k < 4; ++k) {
    if (std::function<double()> read = scalarReader(components[k])) {
      out.push_back({name + "." + names[k], std::move(read)});
    }
  }
}

ValueOperator* parameterNamed(Operator& op, const std::string& name) {
  for (Operator* p : op.parameters()) {
    auto* value = dynamic_cast<ValueOperator*>(p);
    if (value != nullptr && name == value->name()) return value;
  }
  return nullptr;
}

// The values of the lines at t.
void sample(Timeline& timeline, std::vector<Series>& series, float t, std::vector<double>& values) {
  timeline.setTime(t);
  values.clear();
  for (Series& s : series) values.push_back(s.value());
}

}  // namespace

PlotArea plotArea(int width, int height) {
  return {kLeftMargin, kTopMargin, std::max(2, width - kLeftMargin - kRightMargin),
          std::max(2, height - kTopMargin - kBottomMargin)};
}

int plotVerb(const PlotOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  const ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  // OPERATOR, or OPERATOR.PARAMETER when OPERATOR alone names none.
  std::string operatorName = options.operatorName, parameterName;
  if (file.mainLabels.count(operatorName) == 0) {
    const size_t dot = operatorName.find('.');
    if (dot != std::string::npos && dot > 0) {
      parameterName = operatorName.substr(dot + 1);
      operatorName = operatorName.substr(0, dot);
    }
  }
  int32_t index = 0;
  std::string error;
  if (!findMainOperator(file, options.input, operatorName, index, err)) {
    return kInvalidInput;
  }
  const std::optional<ProjectAnnotations> annotations = findProjectAnnotations(file.bytes);
  const std::optional<Tempo> tempo = annotations ? annotations->tempo : std::nullopt;
  double from = 0.0, to = lastClipEnd(*file.document);
  if (options.to.empty() && to <= 0.0) to = kDefaultSpan;
  if ((!options.from.empty() && !timeOption(options.from, tempo, "--from", from, error)) ||
      (!options.to.empty() && !timeOption(options.to, tempo, "--to", to, error))) {
    err << "halvik-tool: plot: " << error << "\n";
    return kUsageError;
  }
  if (to <= from) {
    err << "halvik-tool: plot: nothing lies between " << from << " s and " << to << " s\n";
    return kUsageError;
  }

  ScopedProject scoped;
  if (!scoped.load(file.bytes, DisplaySettings{}, error)) {
    err << options.input << ": " << error << "\n";
    return kInvalidInput;
  }
  const size_t position = file.document->loading.nodes.size() + size_t(index) - 1;
  Operator& op = *scoped.project().operators.at(position);
  const OperatorClass* description = operatorCatalog().find(op.typeId());
  const char* className = description != nullptr ? description->className : "?";
  std::vector<Series> series;
  if (!parameterName.empty()) {
    ValueOperator* value = parameterNamed(op, parameterName);
    if (value == nullptr) {
      std::string names;
      for (Operator* p : op.parameters()) {
        if (auto* v = dynamic_cast<ValueOperator*>(p))
          names += (names.empty() ? "" : ", ") + std::string(v->name());
      }
      err << options.input << ": " << className << " '" << operatorName << "' has no parameter '"
          << parameterName << "'"
          << (names.empty() ? std::string(" (it has none)") : " (it has " + names + ")") << "\n";
      return kInvalidInput;
    }
    addParameter(*value, parameterName, series);
  } else if (std::function<double()> read = scalarReader(&op)) {
    series.push_back({operatorName, std::move(read)});
  } else if (op.floatOutputCount() > 0) {
    static constexpr const char* kOutputs[] = {"x", "y", "z", "w"};
    for (int k = 0; k < op.floatOutputCount(); ++k) {
      FloatOperator* output = op.floatOutput(k);
      series.push_back(
          {operatorName + "." + kOutputs[k & 3], [output] { return double(output->value()); }});
    }
  } else {
    // Every parameter the project animates or links.
    for (const PayloadItem& item : file.document->main.node(index).payload) {
      if (item.kind != PayloadItem::Kind::Value || (item.value.mode != 1 && item.value.mode != 2))
        continue;
      if (ValueOperator* value = parameterNamed(op, item.name))
        addParameter(*value, item.name, series);
    }
    if (series.empty()) {
      err << options.input << ": " << className << " '" << operatorName
          << "' has no animated or linked parameter to plot; show it with 'halvik-tool frame "
          << options.input << " --operator " << operatorName << " --at T'\n";
      return kInvalidInput;
    }
  }

  // ---- Samples: one per column of the plot area ----
  const PlotArea area = plotArea(options.width, options.height);
  std::vector<std::vector<double>> columns(size_t(area.width));
  double low = INFINITY, high = -INFINITY;
  for (int x = 0; x < area.width; ++x) {
    const double t = from + (to - from) * double(x) / double(area.width - 1);
    sample(scoped.project().timeline(), series, float(t), columns[size_t(x)]);
    for (double v : columns[size_t(x)]) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  if (!(low <= high)) low = high = 0.0;  // nothing finite
  // 5 % of the range above and below, so that the extremes stay off the frame; a constant
  // gets a range of one around it.
  const double margin = high > low ? (high - low) * 0.05 : 0.5;
  low -= margin;
  high += margin;
  const auto rowOf = [&](double v) {
    return area.top + int(std::lround((high - v) / (high - low) * (area.height - 1)));
  };
  const auto columnOf = [&](double t) {
    return area.left + int(std::lround((t - from) / (to - from) * (area.width - 1)));
  };

  Canvas canvas(options.width, options.height);
  bool labelled = true;
  const int right = area.left + area.width - 1, bottom = area.top + area.height - 1;

  // ---- Value grid ----
  const double valueStep = niceStep(high - low, std::max(2, area.height / 50));
  for (double v = std::ceil(low / valueStep) * valueStep; v <= high; v += valueStep) {
    const int y = rowOf(v);
    canvas.horizontal(y, area.left, right, kGrid);
    const std::string text = number(v);
    labelled &=
        canvas.text(area.left - 6 - kLabelCharacterWidth * int(text.size()), y - 7, text, kLabel);
  }
  if (low < 0.0 && high > 0.0) canvas.horizontal(rowOf(0.0), area.left, right, kAxis);

  // ---- Time marks: bars at the tempo, or seconds ----
  if (tempo) {
    const double bar = tempo->secondsPerBar();
    const int bars = int(std::ceil((to - from) / bar));
    // Every bar a line while they stay 4 pixels apart; labels 40 pixels apart.
    const double pixelsPerBar = (area.width - 1) / ((to - from) / bar);
    const int lineEvery = std::max(1, int(std::ceil(4.0 / pixelsPerBar)));
    int labelEvery = 1;
    while (labelEvery * pixelsPerBar < 40.0) labelEvery *= 2;
    // Beat lines, fainter, while they stay 6 pixels apart.
    const double beat = tempo->secondsPerBeat();
    if ((area.width - 1) / ((to - from) / beat) >= 6.0) {
      for (int64_t k = int64_t(std::ceil(from / beat - 1e-9));
           k <= int64_t(std::floor(to / beat + 1e-9)); ++k) {
        if (k % tempo->beatsPerBar != 0)
          canvas.vertical(columnOf(double(k) * beat), area.top, bottom, kBeatLine);
      }
    }
    for (int k = int(std::ceil(from / bar - 1e-9));
         k <= int(std::floor(to / bar + 1e-9)) && bars < 100000; ++k) {
      if (k % lineEvery != 0 && k % labelEvery != 0) continue;
      const int x = columnOf(k * bar);
      canvas.vertical(x, area.top, bottom, kBarLine);
      if (k % labelEvery == 0)
        labelled &= canvas.text(x + 2, bottom + 4, std::to_string(k + 1), kLabel);
    }
    labelled &= canvas.text(right - 24, bottom + 14, "bars", kLabel);
  } else {
    const double step = niceStep(to - from, std::max(2, area.width / 80));
    for (double s = std::ceil(from / step) * step; s <= to + 1e-9; s += step) {
      const int x = columnOf(s);
      canvas.vertical(x, area.top, bottom, kGrid);
      labelled &= canvas.text(x + 2, bottom + 4, number(s) + " s", kLabel);
    }
  }
  canvas.vertical(area.left, area.top, bottom, kAxis);
  canvas.horizontal(bottom, area.left, right, kAxis);

  // ---- Curves: a line from each sample to the next, two pixels wide ----
  const size_t components = columns.front().size();
  for (size_t c = 0; c < components; ++c) {
    const Color colour = kCurveColours[c % std::size(kCurveColours)];
    int previous = -1;
    for (int x = 0; x < area.width; ++x) {
      const double v = columns[size_t(x)][c];
      if (!std::isfinite(v)) {
        previous = -1;
        continue;
      }
      const int y = rowOf(v);
      const int start = previous < 0 ? y : previous;
      canvas.vertical(area.left + x, start, y, colour);
      canvas.vertical(area.left + x, start + 1, y + 1, colour);
      previous = y;
    }
  }
  // ---- Legend: each line's name in its colour, when there is more than one ----
  if (components > 1) {
    int x = area.left + 6;
    for (size_t c = 0; c < components; ++c) {
      labelled &=
          canvas.text(x, area.top + 2, series[c].name, kCurveColours[c % std::size(kCurveColours)]);
      x += kLabelCharacterWidth * int(series[c].name.size() + 2);
    }
  }
  if (!labelled) {
    err << "halvik-tool: plot: labels left out: " << textRasterizer().lastError() << "\n";
  }
  return writePngOutput(options.output, options.width, options.height, canvas.rgba(), err)
             ? kOk
             : kInvalidInput;
}

}  // namespace halvik::tool
