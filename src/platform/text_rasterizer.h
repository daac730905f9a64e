// The text rasteriser: draws one unbounded line of text into a 32-bit RGBA image with
// FreeType glyphs, fontconfig family resolution and HarfBuzz shaping (kerning, ligatures).
//
// It draws; it does not wrap, clip to a layout box or measure for callers. Fonts are
// resolved once per (family, bold, italic) and opened once per font file, so repeated draws
// cost only shaping and glyph rasterisation.
//
// A family is looked up in the rasteriser's own font folders first (the fonts the programs
// ship with, so that text looks the same on every machine), then through fontconfig, then,
// when fontconfig has nothing, among the own faces again. The metric twins of common faces
// (Liberation Sans for "Arial" and "Helvetica", Liberation Mono for "Courier New", Liberation
// Serif for "Times New Roman") count as those faces. A family that is not found draws with
// the face used instead and warns once; no usable font at all (no own fonts and no
// fontconfig configuration or font) draws nothing and leaves a one-line message in
// lastError(). Both messages also go to the warning handler the application installs to
// print them: once for the rasteriser, or once for each TextNotes a draw is given (a
// project's, so that each project load is told what its own text lacks); the engine itself
// stays quiet.
//
// Threads: the caches (fonts resolved and opened, glyph buffers) hold nothing of a project
// and are shared by everyone who draws; a draw holds them alone, so draws from several
// threads (a project loading in the background while the overlay draws) take turns. A TextNotes
// belongs to its owner's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/value_types.h"

namespace halvik {

// Pixels of 4 bytes R, G, B, A, rows top first, `width` pixels per row with no padding.
struct RgbaImage {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Style flags, combinable.
enum TextStyle : int32_t {
  kTextBold = 1,
  kTextItalic = 2,
  kTextUnderline = 4,
  kTextStrikeout = 8,
};

// Rendering modes (the renderer's values; any value outside 0-5 acts as 0):
//   0 antialiased (the default), 1 single-bit grid-fitted, 2 single-bit,
//   3 antialiased grid-fitted, 4 antialiased, 5 antialiased grid-fitted.
// Grid-fitted modes hint the outlines and put glyph origins and the baseline on whole
// pixels; the others draw unhinted outlines at their exact fractional positions.
struct TextLine {
  std::string_view family;  // own folders, then fontconfig; unknown names get its best match
  float emPoints = 0;       // em size in points, at 96 dpi (pixels = points * 96 / 72)
  int32_t style = 0;        // TextStyle flags; other bits are ignored
  int32_t renderingMode = 0;
  Color colour;        // R, G, B and opacity
  float x = 0, y = 0;  // top-left of the layout box, in pixels (y down)
  std::u32string_view text;
};

// What one owner (a loaded project) has been told: each message once, and its last failure.
struct TextNotes {
  std::set<std::string> told;
  std::string lastError;
};

class TextRasterizer {
 public:
  // Without own font folders: fontconfig alone.
  TextRasterizer();
  // Faces in these folders (*.ttf, *.otf, *.ttc; not their subfolders) come before
  // fontconfig's. Folders that do not exist are skipped.
  explicit TextRasterizer(std::vector<std::string> fontFolders);
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // Draws the line source-over onto the image. Returns false, drawing nothing, when no font
  // could be had (lastError says why). Empty text, a size of zero or less, a non-finite
  // size or position, or a line entirely outside the image draw nothing and return true.
  // With notes, each warning or failure goes to the handler once for those notes (and the
  // failure also into notes->lastError), however often the rasteriser met it before.
  bool drawLine(RgbaImage image, const TextLine& line, TextNotes* notes = nullptr);

  // The message of the most recent failure ("text: ..."), empty if none happened. It stays
  // until the next failure replaces it, so an application can check and print it once.
  const std::string& lastError() const;

  // Receives each distinct warning or failure message ("text: ...") the first time it occurs
  // (for the rasteriser, or for the notes a draw is given).
  void setWarningHandler(std::function<void(const std::string&)> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process-wide rasteriser (fonts stay open until exit); its own fonts are those in the
// "fonts" folder of the programs' data folders (see platform/data_folders.h).
TextRasterizer& textRasterizer();

// Appends the characters of UTF-8 text (the player's own messages, labels and part names) to
// out; every byte that starts no well-formed sequence becomes U+FFFD. Allocates only when out
// must grow.
void appendUtf8AsUnicode(std::string_view utf8, std::u32string& out);

}  // namespace halvik
