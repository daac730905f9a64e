// The sheet verb: a contact sheet of a project, frames across its timeline in a grid, each
// with a caption (its time in seconds, in bars and beats with a tempo, and its part's name),
// written as one PNG. The frames are drawn as the frame verb draws one (renderStills), in
// time order; captions are drawn with the engine's text rasteriser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "app/exporter.h"
#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "halvik_tool/tool.h"
#include "platform/progress_report.h"
#include "platform/text_rasterizer.h"
#include "project/operator_catalog.h"
#include "project/project_file.h"
#include "project/project_text_common.h"

namespace halvik::tool {

namespace {

// A sheet of more frames than this is a mistake in --every, not a wish.
constexpr size_t kMaxFrames = 1000;
constexpr int64_t kMaxSheetPixels = int64_t(1) << 27;
constexpr int kGap = 4;             // pixels around and between cells
constexpr int kCaptionHeight = 18;  // the caption band under each frame
constexpr float kCaptionPoints = 9.0f;
constexpr const char* kCaptionFont = "DejaVu Sans";
constexpr uint8_t kBackground[4] = {24, 24, 28, 255};
const Color kCaptionColour{220, 220, 220, 255};

struct Cell {
  double time = 0.0;
  std::string caption;
};

std::string captionOf(double t, const std::optional<ProjectAnnotations>& annotations) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", t);
  std::string text = seconds;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  text += " s";
  if (!annotations) return text;
  if (annotations->tempo) text += "   " + formatBarBeat(*annotations->tempo, t);
  if (const ProjectPart* part = annotations->partAt(t)) text += "   " + part->name;
  return text;
}

// The sheet image: cells in rows, a caption band under each frame.
class Sheet {
 public:
  Sheet(int cellWidth, int cellHeight, int columns, int rows)
      : cellWidth_(cellWidth),
        cellHeight_(cellHeight),
        columns_(columns),
        width_(columns * cellWidth + (columns + 1) * kGap),
        height_(rows * (cellHeight + kCaptionHeight) + (rows + 1) * kGap),
        pixels_(size_t(width_) * size_t(height_) * 4) {
    for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], kBackground, 4);
  }

  // Copies a frame into cell index, opaque (a frame's alpha says nothing about the screen).
  void placeFrame(size_t index, const uint8_t* rgba) {
    const auto [x, y] = origin(index);
    for (int row = 0; row < cellHeight_; ++row) {
      uint8_t* to = at(x, y + row);
      std::memcpy(to, rgba + size_t(row) * size_t(cellWidth_) * 4, size_t(cellWidth_) * 4);
      for (int i = 0; i < cellWidth_; ++i) to[size_t(i) * 4 + 3] = 255;
    }
  }

  // Draws the caption into the band under cell index, clipped to the band.
  bool placeCaption(size_t index, const std::string& text) {
    std::vector<uint8_t> band(size_t(cellWidth_) * kCaptionHeight * 4);
    for (size_t i = 0; i < band.size(); i += 4) std::memcpy(&band[i], kBackground, 4);
    const std::u32string characters = project_text::utf32FromUtf8(text);
    TextLine line;
    line.family = kCaptionFont;
    line.emPoints = kCaptionPoints;
    line.colour = kCaptionColour;
    line.x = 2.0f;
    line.y = 2.0f;
    line.text = characters;
    if (!textRasterizer().drawLine({band.data(), cellWidth_, kCaptionHeight}, line)) return false;
    const auto [x, y] = origin(index);
    for (int row = 0; row < kCaptionHeight; ++row) {
      std::memcpy(at(x, y + cellHeight_ + row), &band[size_t(row) * size_t(cellWidth_) * 4],
                  size_t(cellWidth_) * 4);
    }
    return true;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* pixels() const { return pixels_.data(); }

 private:
  std::pair<int, int> origin(size_t index) const {
    const int column = int(index % size_t(columns_)), row = int(index / size_t(columns_));
    return {kGap + column * (cellWidth_ + kGap),
            kGap + row * (cellHeight_ + kCaptionHeight + kGap)};
  }
  uint8_t* at(int x, int y) { return &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4]; }

  int cellWidth_, cellHeight_, columns_, width_, height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace

int sheetVerb(const SheetOptions& options, std::ostream& out, std::ostream& err) {
  (void)out;
  ProjectFile file = readProjectFile(options.input, operatorCatalog(), true);
  if (!reportFindings(file, err)) return kInvalidInput;
  std::string selectionError;
  const double timelineEnd = lastClipEnd(*file.document);  // of the whole project, muted or not
  if (!applyTrackSelection(file, options.tracks, operatorCatalog(), selectionError)) {
    err << options.input << ": " << selectionError << "\n";
    return kInvalidInput;
  }
  const std::optional<ProjectAnnotations> annotations = findProjectAnnotations(file.bytes);
  const std::optional<Tempo> tempo = annotations ? annotations->tempo : std::nullopt;

  // ---- Which frames ----
  std::vector<Cell> cells;
  int columns = options.columns;
  if (options.perPart) {
    if (!annotations || annotations->parts.empty()) {
      err << options.input << ": the project names no parts; use --every instead\n";
      return kInvalidInput;
    }
    // Each part's first frame and the others evenly over the part; on whole beats when the
    // part has a beat or more per frame, so that the captions read as the music counts.
    for (const ProjectPart& part : annotations->parts) {
      const double step = (double(part.end) - part.start) / columns;
      for (int k = 0; k < columns; ++k) {
        double offset = step * k;
        if (tempo && step >= tempo->secondsPerBeat()) {
          offset = std::floor(offset / tempo->secondsPerBeat() + 1e-9) * tempo->secondsPerBeat();
        }
        cells.push_back({part.start + offset, {}});
      }
    }
  } else {
    std::string error;
    double from = 0.0, to = timelineEnd;
    if ((!options.from.empty() && !timeOption(options.from, tempo, "--from", from, error)) ||
        (!options.to.empty() && !timeOption(options.to, tempo, "--to", to, error))) {
      err << "halvik-tool: sheet: " << error << "\n";
      return kUsageError;
    }
    if (options.to.empty() && to <= 0.0) {
      err << options.input << ": the project has no clips; give --to\n";
      return kInvalidInput;
    }
    if (to <= from) {
      err << "halvik-tool: sheet: no frame lies between " << from << " s and " << to << " s\n";
      return kUsageError;
    }
    const double count = std::ceil((to - from) / options.every - 1e-9);
    if (count > double(kMaxFrames)) {
      err << "halvik-tool: sheet: every " << options.every << " s from " << from << " s to " << to
          << " s makes " << count << " frames, more than " << kMaxFrames
          << "; give a larger --every\n";
      return kUsageError;
    }
    for (size_t k = 0; k < size_t(count); ++k)
      cells.push_back({from + double(k) * options.every, {}});
    columns = std::min(columns, int(cells.size()));
  }
  // A cell shows, and is captioned with, the first millisecond at or after its time.
  for (Cell& cell : cells) {
    cell.time = playPositionAtOrAfter(cell.time);
    cell.caption = captionOf(cell.time, annotations);
  }

  const int cellWidth = options.settings.screenWidth, cellHeight = options.settings.screenHeight;
  const int rows = int((cells.size() + size_t(columns) - 1) / size_t(columns));
  const int64_t sheetWidth = int64_t(columns) * (cellWidth + kGap) + kGap;
  const int64_t sheetHeight = int64_t(rows) * (cellHeight + kCaptionHeight + kGap) + kGap;
  if (sheetWidth * sheetHeight > kMaxSheetPixels || sheetWidth > 65535 || sheetHeight > 65535) {
    err << "halvik-tool: sheet: the sheet would be " << sheetWidth << "x" << sheetHeight
        << " pixels; use fewer frames or a smaller --size\n";
    return kUsageError;
  }

  // ---- Frames, in time order ----
  Sheet sheet(cellWidth, cellHeight, columns, rows);
  std::vector<size_t> order(cells.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return cells[a].time < cells[b].time; });
  std::vector<double> times;
  for (size_t i : order) times.push_back(cells[i].time);
  ExportOptions e;
  e.kind = ExportKind::Screenshot;
  e.settings = options.settings;
  e.settings.fullscreen = false;
  // Loading a large project and drawing many frames take a while: progress on stderr.
  e.showProgress = true;
  ProgressReport progress(stderr, {"sheet", double(times.size()), "frames"});
  // The file's document was read and checked above: it is drawn as it stands.
  const int code = renderStills(
      e, file.bytes, times,
      [&](size_t i, const uint8_t* rgba) {
        sheet.placeFrame(order[i], rgba);
        progress.update(double(i + 1));
        return true;
      },
      std::move(file.document));
  progress.finish();
  if (code != 0) return kInvalidInput;

  bool captioned = true;
  for (size_t i = 0; i < cells.size() && captioned; ++i) {
    captioned = sheet.placeCaption(i, cells[i].caption);
  }
  if (!captioned) {
    err << "halvik-tool: sheet: captions left out: " << textRasterizer().lastError() << "\n";
  }

  return writePngOutput(options.output, sheet.width(), sheet.height(), sheet.pixels(), err)
             ? kOk
             : kInvalidInput;
}

}  // namespace halvik::tool
