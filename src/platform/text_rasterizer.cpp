// The text rasteriser on FreeType, fontconfig and HarfBuzz.
//
// One draw: resolve the family (cached), size the face, shape the line with HarfBuzz (which
// applies the font's kerning), then rasterise each glyph outline into a scratch coverage
// bitmap clipped to the image and blend it onto the pixels. Underline and strikeout are
// rectangles built as outlines, so they go through the same rasteriser and mode as glyphs.
// Clipping every outline to the image before rasterising bounds the memory a huge size
// can take to one image's worth of coverage.
#include "platform/text_rasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/data_folders.h"
#include "platform/font_names.h"

namespace halvik {

void appendUtf8AsUnicode(std::string_view utf8, std::u32string& out) {
  constexpr char32_t kReplacement = 0xFFFD;
  size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    char32_t c = extra == 0   ? lead
                 : extra == 1 ? (lead & 0x1F)
                 : extra == 2 ? (lead & 0x0F)
                              : (lead & 0x07);
    bool wellFormed = extra >= 0 && at + size_t(extra) < utf8.size();
    for (int k = 1; wellFormed && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[at + size_t(k)]);
      wellFormed = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(wellFormed ? c : kReplacement);
    at += wellFormed ? size_t(extra) + 1 : 1;
  }
}

namespace {

// ---- Blend ----

// Coverage c (0-255) of a pixel, times the colour's alpha A, gives the source alpha
//   a = (c * A + 127) / 255.
// A pixel with a = 0 is not touched at all. Otherwise the colour (r, g, b) is laid
// source-over onto the unpremultiplied destination (d, dA):
//   w     = dA * (255 - a)              destination weight, scaled by 255
//   sum   = a * 255 + w                 output alpha scaled by 255, 0 < sum <= 65025
//   out.A = (sum + 127) / 255
//   out.C = (C * a * 255 + d * w + sum / 2) / sum     for C in r, g, b
// All divisions are unsigned and drop the remainder. With a = 255 the result is the colour
// exactly with alpha 255; over an opaque pixel it is the rounded mix
// (C * a + d * (255 - a)) / 255 with alpha 255.
struct SourceColour {
  uint32_t r, g, b, a;
};

inline void blendPixel(uint8_t* p, const SourceColour& s, uint32_t coverage) {
  const uint32_t a = (coverage * s.a + 127u) / 255u;
  if (a == 0) return;
  const uint32_t w = uint32_t(p[3]) * (255u - a);
  const uint32_t sum = a * 255u + w;
  const uint32_t half = sum / 2u;
  p[0] = uint8_t((s.r * a * 255u + uint32_t(p[0]) * w + half) / sum);
  p[1] = uint8_t((s.g * a * 255u + uint32_t(p[1]) * w + half) / sum);
  p[2] = uint8_t((s.b * a * 255u + uint32_t(p[2]) * w + half) / sum);
  p[3] = uint8_t((sum + 127u) / 255u);
}

// ---- Rendering modes ----

struct ModeSettings {
  FT_Int32 loadFlags;
  bool mono;
  bool gridFit;
};

ModeSettings modeSettings(int32_t mode) {
  // Embedded bitmaps are never used: every glyph must be an outline the modes can treat.
  constexpr FT_Int32 kBase = FT_LOAD_NO_BITMAP;
  switch (mode) {
    case 1:
      return {kBase | FT_LOAD_TARGET_MONO, true, true};
    case 2:
      return {kBase | FT_LOAD_NO_HINTING, true, false};
    case 3:
    case 5:
      return {kBase | FT_LOAD_TARGET_NORMAL, false, true};
    default:
      return {kBase | FT_LOAD_NO_HINTING, false, false};  // 0, 4 and unknown values
  }
}

// ---- 26.6 fixed point ----

inline int64_t floorPixel(int64_t v) {
  return v >> 6;
}
inline int64_t ceilPixel(int64_t v) {
  return (v + 63) >> 6;
}
inline int64_t roundToPixel(int64_t v) {
  return ((v + 32) >> 6) * 64;
}

// Control characters have no visible form on one line; they are drawn as nothing.
inline bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// FreeType keeps pixels per em in 16 bits.
constexpr double kMaxPixelsPerEm = 65535.0;

// ---- Fonts ----

// An open face, shared by every family name and style that resolves to its file and index.
struct FaceEntry {
  FT_Face face = nullptr;
  hb_font_t* hbFont = nullptr;
  FT_F26Dot6 charSize = -1;  // the size last set, in 26.6 pixels
  FT_Int32 loadFlags = -1;   // the load flags HarfBuzz last measured with

  FaceEntry() = default;
  FaceEntry(const FaceEntry&) = delete;
  FaceEntry& operator=(const FaceEntry&) = delete;
  ~FaceEntry() {
    if (hbFont != nullptr) hb_font_destroy(hbFont);
    if (face != nullptr) FT_Done_Face(face);
  }
};

// The outcome of resolving one (family, bold, italic): a face plus the synthesis fontconfig
// asks for when the family lacks the style, or the message of why there is none.
struct ResolvedFont {
  FaceEntry* face = nullptr;
  // What drawing with it is to tell (another face used instead, or why there is none), told
  // again to every owner of notes that has not heard it (see TextNotes).
  std::string warning;
  bool embolden = false;
  bool transform = false;
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  std::string error;
};

// A rectangle in 26.6 image coordinates, y down.
struct Rect64 {
  int64_t left, top, right, bottom;
};

}  // namespace

struct TextRasterizer::Impl {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  bool initialised = false;
  std::string initError;
  std::string error;

  std::vector<std::string> fontFolders;
  std::vector<OwnFace> ownFaces;  // in folder order, then by file name and face index
  bool fontconfigTried = false;
  std::string fontconfigError;

  std::function<void(const std::string&)> warningHandler;
  std::set<std::string> reported;
  std::mutex drawing;  // a draw at a time: the caches and buffers are shared

  std::map<std::pair<std::string, int>, std::unique_ptr<FaceEntry>> faces;
  std::map<std::string, ResolvedFont, std::less<>> resolved;

  // Reused from draw to draw.
  hb_buffer_t* buffer = nullptr;
  std::vector<uint32_t> codepoints;
  std::vector<uint8_t> scratch;
  std::string key;

  ~Impl() {
    resolved.clear();
    faces.clear();
    if (buffer != nullptr) hb_buffer_destroy(buffer);
    if (library != nullptr) FT_Done_FreeType(library);
    if (config != nullptr) FcConfigDestroy(config);
  }

  bool init();
  void scanOwnFaces();
  FcConfig* fontconfig();
  bool resolveWithFontconfig(const std::string& family, int32_t styleBits, ResolvedFont& font);
  // Tells the handler a message once: once per notes, or once for the rasteriser without.
  void report(const std::string& message, TextNotes* notes);
  const ResolvedFont& resolve(std::string_view family, int32_t styleBits);
  FaceEntry* openFace(const std::string& file, int index, std::string& message);
  void drawOutline(FT_Outline* outline, int64_t originX, int64_t originY, bool mono,
                   RgbaImage image, const SourceColour& colour);
  void drawRect(Rect64 rect, bool mono, RgbaImage image, const SourceColour& colour);
  // Shapes the codepoints with the face at its current size and draws the glyphs with the
  // layout box's pen at startX on the baseline (26.6); returns the pen's advance.
  int64_t drawGlyphs(const ResolvedFont& font, const ModeSettings& mode, int64_t startX,
                     int64_t baseline, RgbaImage image, const SourceColour& colour);
  // The underline and strikeout strokes the style asks for, from startX to endX.
  void drawStrokes(FT_Face face, int32_t style, const ModeSettings& mode, double unitsToPixels,
                   int64_t startX, int64_t endX, int64_t baseline, RgbaImage image,
                   const SourceColour& colour);
};

bool TextRasterizer::Impl::init() {
  if (initialised) return initError.empty();
  initialised = true;
  if (FT_Error e = FT_Init_FreeType(&library)) {
    library = nullptr;
    initError = "text: FreeType could not be initialised (error " + std::to_string(e) + ")";
    return false;
  }
  buffer = hb_buffer_create();
  scanOwnFaces();
  return true;
}

void TextRasterizer::Impl::scanOwnFaces() {
  namespace fs = std::filesystem;
  for (const std::string& folder : fontFolders) {
    std::error_code error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (entry.is_regular_file(error) &&
          (extension == ".ttf" || extension == ".otf" || extension == ".ttc")) {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      FT_Long count = 1;
      for (FT_Long index = 0; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0) break;
        count = face->num_faces;
        if (FT_IS_SCALABLE(face) && face->family_name != nullptr) {
          ownFaces.push_back(OwnFace{file.string(), int(index), face->family_name,
                                     (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                     (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
        }
        FT_Done_Face(face);
      }
    }
  }
}

FcConfig* TextRasterizer::Impl::fontconfig() {
  if (!fontconfigTried) {
    fontconfigTried = true;
    config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
      fontconfigError = "text: fontconfig could not load its configuration; no text is drawn";
    }
  }
  return config;
}

void TextRasterizer::Impl::report(const std::string& message, TextNotes* notes) {
  std::set<std::string>& told = notes != nullptr ? notes->told : reported;
  if (warningHandler && told.insert(message).second) warningHandler(message);
}

FaceEntry* TextRasterizer::Impl::openFace(const std::string& file, int index,
                                          std::string& message) {
  auto key2 = std::make_pair(file, index);
  if (auto it = faces.find(key2); it != faces.end()) return it->second.get();
  auto entry = std::make_unique<FaceEntry>();
  if (FT_Error e = FT_New_Face(library, file.c_str(), index, &entry->face)) {
    entry->face = nullptr;
    message = "text: cannot open font file " + file + " (FreeType error " + std::to_string(e) + ")";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(entry->face)) {
    message = "text: font file " + file + " has no outlines";
    return nullptr;
  }
  entry->hbFont = hb_ft_font_create_referenced(entry->face);
  FaceEntry* result = entry.get();
  faces.emplace(std::move(key2), std::move(entry));
  return result;
}

const ResolvedFont& TextRasterizer::Impl::resolve(std::string_view family, int32_t styleBits) {
  key.assign(family);
  key.push_back('\0');
  key.push_back(char('0' + styleBits));
  if (auto it = resolved.find(key); it != resolved.end()) return it->second;

  ResolvedFont font;
  const std::string familyName(family);
  // Another style of the family stands in only when nothing else has the face; fontconfig's
  // own stand-ins (a synthesised bold or slant) count as the face.
  bool otherStyle = false;
  if (const OwnFace* own = findOwnFace(ownFaces, familyName, styleBits)) {
    font.face = openFace(own->file, own->index, font.error);
  } else if (!resolveWithFontconfig(familyName, styleBits, font)) {
    if (const OwnFace* standIn = ownStandIn(ownFaces, familyName, styleBits)) {
      font.error.clear();
      font.face = openFace(standIn->file, standIn->index, font.error);
      otherStyle = standIn->bold != ((styleBits & kTextBold) != 0) ||
                   standIn->italic != ((styleBits & kTextItalic) != 0);
    }
  }
  if (font.face != nullptr) {
    const FT_Face face = font.face->face;
    const std::string usedFamily = face->family_name != nullptr ? face->family_name : "";
    const std::string used =
        usedFamily + (face->style_name != nullptr ? std::string(" ") + face->style_name : "");
    const std::string requestedKey = familyKey(familyName);
    const std::string usedKey = familyKey(usedFamily);
    const bool otherFamily = !isGenericFamily(familyName) && usedKey != requestedKey &&
                             usedKey != metricTwin(requestedKey);
    if (otherFamily || otherStyle) {
      font.warning = "text: font \"" + requestedFace(familyName, styleBits) +
                     "\" is missing; using \"" + used + "\" instead";
    }
  } else {
    font.warning = font.error;
  }
  return resolved.emplace(key, std::move(font)).first->second;
}

// Fills `font` with fontconfig's choice; false when fontconfig has no configuration or no
// font at all (font.error then says so).
bool TextRasterizer::Impl::resolveWithFontconfig(const std::string& familyName, int32_t styleBits,
                                                 ResolvedFont& font) {
  if (fontconfig() == nullptr) {
    font.error = fontconfigError;
    return false;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT,
                      (styleBits & kTextBold) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT,
                      (styleBits & kTextItalic) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);

  FcChar8* file = nullptr;
  int index = 0;
  const bool found =
      match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (!found) {
    font.error = "text: fontconfig found no font for \"" + familyName +
                 "\" (install fonts-liberation2 and fonts-dejavu-core)";
  } else {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    font.face = openFace(reinterpret_cast<const char*>(file), index, font.error);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
      font.embolden = embolden == FcTrue;
    }
    FcMatrix* m = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &m) == FcResultMatch && m != nullptr &&
        (m->xx != 1 || m->xy != 0 || m->yx != 0 || m->yy != 1)) {
      font.transform = true;
      font.matrix =
          FT_Matrix{FT_Fixed(std::lround(m->xx * 65536.0)), FT_Fixed(std::lround(m->xy * 65536.0)),
                    FT_Fixed(std::lround(m->yx * 65536.0)), FT_Fixed(std::lround(m->yy * 65536.0))};
    }
  }
  if (match != nullptr) FcPatternDestroy(match);
  return found;
}

void TextRasterizer::Impl::drawOutline(FT_Outline* outline, int64_t originX, int64_t originY,
                                       bool mono, RgbaImage image, const SourceColour& colour) {
  // Outline coordinates are 26.6, y up, relative to the origin; the image's are y down.
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  const int64_t left = std::max<int64_t>(floorPixel(originX + box.xMin), 0);
  const int64_t right = std::min<int64_t>(ceilPixel(originX + box.xMax), image.width);
  const int64_t top = std::max<int64_t>(floorPixel(originY - box.yMax), 0);
  const int64_t bottom = std::min<int64_t>(ceilPixel(originY - box.yMin), image.height);
  if (left >= right || top >= bottom) return;

  const int cols = int(right - left);
  const int rows = int(bottom - top);
  const int pitch = mono ? (cols + 7) / 8 : cols;
  scratch.assign(size_t(pitch) * size_t(rows), 0);

  FT_Bitmap target{};
  target.rows = unsigned(rows);
  target.width = unsigned(cols);
  target.pitch = pitch;
  target.buffer = scratch.data();
  target.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
  target.num_grays = 256;

  // The scratch bitmap's bottom-left corner becomes the outline's (0, 0).
  const FT_Pos dx = FT_Pos(originX - left * 64);
  const FT_Pos dy = FT_Pos(bottom * 64 - originY);
  FT_Outline_Translate(outline, dx, dy);
  const FT_Error e = FT_Outline_Get_Bitmap(library, outline, &target);
  FT_Outline_Translate(outline, -dx, -dy);
  if (e != 0) return;

  const size_t stride = size_t(image.width) * 4;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* coverage = scratch.data() + size_t(r) * size_t(pitch);
    uint8_t* p = image.pixels + size_t(top + r) * stride + size_t(left) * 4;
    if (mono) {
      for (int c = 0; c < cols; ++c, p += 4) {
        if ((coverage[c >> 3] >> (7 - (c & 7))) & 1) blendPixel(p, colour, 255);
      }
    } else {
      for (int c = 0; c < cols; ++c, p += 4) {
        if (coverage[c] != 0) blendPixel(p, colour, coverage[c]);
      }
    }
  }
}

void TextRasterizer::Impl::drawRect(Rect64 rect, bool mono, RgbaImage image,
                                    const SourceColour& colour) {
  // Keep the rectangle within a pixel of the image: the rasteriser refuses coordinates
  // far beyond it, and nothing outside shows anyway.
  const int64_t maxX = int64_t(image.width + 1) * 64;
  const int64_t maxY = int64_t(image.height + 1) * 64;
  rect.left = std::clamp<int64_t>(rect.left, -64, maxX);
  rect.right = std::clamp<int64_t>(rect.right, -64, maxX);
  rect.top = std::clamp<int64_t>(rect.top, -64, maxY);
  rect.bottom = std::clamp<int64_t>(rect.bottom, -64, maxY);
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;

  FT_Vector points[4] = {{FT_Pos(rect.left), FT_Pos(-rect.top)},
                         {FT_Pos(rect.right), FT_Pos(-rect.top)},
                         {FT_Pos(rect.right), FT_Pos(-rect.bottom)},
                         {FT_Pos(rect.left), FT_Pos(-rect.bottom)}};
  char tags[4] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
  short contours[1] = {3};
  FT_Outline outline{};
  outline.n_contours = 1;
  outline.n_points = 4;
  outline.points = points;
  outline.tags = tags;
  outline.contours = contours;
  outline.flags = FT_OUTLINE_NONE;
  drawOutline(&outline, 0, 0, mono, image, colour);
}

// ---- TextRasterizer ----

TextRasterizer::TextRasterizer() : impl_(std::make_unique<Impl>()) {}
TextRasterizer::TextRasterizer(std::vector<std::string> fontFolders)
    : impl_(std::make_unique<Impl>()) {
  impl_->fontFolders = std::move(fontFolders);
}
TextRasterizer::~TextRasterizer() = default;

const std::string& TextRasterizer::lastError() const {
  return impl_->error;
}

void TextRasterizer::setWarningHandler(std::function<void(const std::string&)> handler) {
  impl_->warningHandler = std::move(handler);
}

TextRasterizer& textRasterizer() {
  static TextRasterizer rasterizer([] {
    std::vector<std::string> folders;
    for (const std::string& folder : dataFolders()) folders.push_back(folder + "/fonts");
    return folders;
  }());
  return rasterizer;
}

namespace {
// Sets the face's size and load flags when they differ from its last use; false when FreeType
// refuses the size.
bool setSize(FaceEntry& entry, double pixelsPerEm, const ModeSettings& mode) {
  const FT_F26Dot6 charSize = FT_F26Dot6(std::llround(pixelsPerEm * 64.0));
  if (charSize == entry.charSize && mode.loadFlags == entry.loadFlags) return true;
  if (charSize != entry.charSize) {
    // 72 dpi makes FreeType's points our pixels.
    if (FT_Set_Char_Size(entry.face, 0, charSize, 72, 72) != 0) {
      entry.charSize = -1;
      return false;
    }
    entry.charSize = charSize;
  }
  entry.loadFlags = mode.loadFlags;
  hb_ft_font_set_load_flags(entry.hbFont, mode.loadFlags);
  hb_ft_font_changed(entry.hbFont);
  return true;
}
}  // namespace

bool TextRasterizer::drawLine(RgbaImage image, const TextLine& line, TextNotes* notes) {
  Impl& s = *impl_;
  const std::lock_guard drawing(s.drawing);
  if (!std::isfinite(line.emPoints) || !std::isfinite(line.x) || !std::isfinite(line.y)) {
    return true;
  }
  if (!(line.emPoints > 0.0f)) return true;
  const double pixelsPerEm = double(line.emPoints) * 96.0 / 72.0;
  if (pixelsPerEm > kMaxPixelsPerEm) return true;

  s.codepoints.clear();
  for (char32_t c : line.text) {
    if (!isControl(c)) s.codepoints.push_back(uint32_t(c));
  }
  if (s.codepoints.empty()) return true;

  if (!s.init()) {
    s.error = s.initError;
    if (notes != nullptr) notes->lastError = s.error;
    s.report(s.error, notes);
    return false;
  }
  const ResolvedFont& font = s.resolve(line.family, line.style & (kTextBold | kTextItalic));
  if (!font.warning.empty()) s.report(font.warning, notes);
  if (font.face == nullptr) {
    s.error = font.error;
    if (notes != nullptr) notes->lastError = s.error;
    return false;
  }
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return true;

  FT_Face face = font.face->face;
  const ModeSettings mode = modeSettings(line.renderingMode);
  if (!setSize(*font.face, pixelsPerEm, mode)) return true;

  const SourceColour colour{line.colour.r, line.colour.g, line.colour.b, line.colour.a};
  const double unitsToPixels = pixelsPerEm / double(face->units_per_EM);

  // The layout box's top is at y; the baseline lies the font's ascender below it.
  int64_t startX = std::llround(double(line.x) * 64.0);
  int64_t baseline = std::llround((double(line.y) + face->ascender * unitsToPixels) * 64.0);
  if (mode.gridFit) {
    startX = roundToPixel(startX);
    baseline = roundToPixel(baseline);
  }
  const int64_t advance = s.drawGlyphs(font, mode, startX, baseline, image, colour);

  if ((line.style & (kTextUnderline | kTextStrikeout)) == 0) return true;
  int64_t endX = startX + advance;
  if (mode.gridFit) endX = roundToPixel(endX);
  s.drawStrokes(face, line.style, mode, unitsToPixels, startX, endX, baseline, image, colour);
  return true;
}

int64_t TextRasterizer::Impl::drawGlyphs(const ResolvedFont& font, const ModeSettings& mode,
                                         int64_t startX, int64_t baseline, RgbaImage image,
                                         const SourceColour& colour) {
  FT_Face face = font.face->face;
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf32(buffer, codepoints.data(), int(codepoints.size()), 0, int(codepoints.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font.face->hbFont, buffer, nullptr, 0);
  unsigned glyphCount = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyphCount);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);

  const FT_Pos emboldenStrength =
      font.embolden ? FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24 : 0;
  int64_t penX = 0;
  int64_t penY = 0;
  for (unsigned i = 0; i < glyphCount; ++i) {
    int64_t originX = startX + penX + positions[i].x_offset;
    int64_t originY = baseline - penY - positions[i].y_offset;
    penX += positions[i].x_advance;
    penY += positions[i].y_advance;
    if (mode.gridFit) {
      originX = roundToPixel(originX);
      originY = roundToPixel(originY);
    }
    if (FT_Load_Glyph(face, infos[i].codepoint, mode.loadFlags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    if (font.embolden) FT_Outline_Embolden(&slot->outline, emboldenStrength);
    if (font.transform) FT_Outline_Transform(&slot->outline, &font.matrix);
    drawOutline(&slot->outline, originX, originY, mode.mono, image, colour);
  }
  return penX;
}

void TextRasterizer::Impl::drawStrokes(FT_Face face, int32_t style, const ModeSettings& mode,
                                       double unitsToPixels, int64_t startX, int64_t endX,
                                       int64_t baseline, RgbaImage image,
                                       const SourceColour& colour) {
  const auto strokeRect = [&](double topAboveBaseline, double thickness) {
    // In font units, y up; at least one pixel thick so that no mode loses the stroke.
    int64_t top = baseline - std::llround(topAboveBaseline * unitsToPixels * 64.0);
    int64_t height = std::max<int64_t>(std::llround(thickness * unitsToPixels * 64.0), 64);
    if (mode.gridFit) {
      top = roundToPixel(top);
      height = std::max<int64_t>(roundToPixel(height), 64);
    }
    return Rect64{std::min(startX, endX), top, std::max(startX, endX), top + height};
  };

  const double underlineThickness =
      face->underline_thickness > 0 ? face->underline_thickness : face->units_per_EM / 14.0;
  if ((style & kTextUnderline) != 0) {
    // FreeType gives the centre of the underline stroke.
    const double centre = face->underline_position;
    drawRect(strokeRect(centre + underlineThickness / 2.0, underlineThickness), mode.mono, image,
             colour);
  }
  if ((style & kTextStrikeout) != 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double top = 0;
    double thickness = 0;
    if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      top = os2->yStrikeoutPosition;  // the top of the stroke
      thickness = os2->yStrikeoutSize;
    } else {
      // No table: a stroke as thick as the underline, centred at half the x-height (taken
      // as a quarter em when the font does not say).
      thickness = underlineThickness;
      const double xHeight =
          os2 != nullptr && os2->version != 0xFFFF && os2->version >= 2 && os2->sxHeight > 0
              ? os2->sxHeight
              : face->units_per_EM / 2.0;
      top = xHeight / 2.0 + thickness / 2.0;
    }
    drawRect(strokeRect(top, thickness), mode.mono, image, colour);
  }
}

}  // namespace halvik
