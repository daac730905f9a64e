// The text rasteriser against the fonts installed with the project (fonts-liberation2 for
// "Arial", fonts-dejavu-core as the general fallback).
#include "platform/text_rasterizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "graph/code_page.h"
#include "support/case_name.h"
#include "support/ink.h"
#include "support/scoped_environment.h"
#include "support/scratch_directory.h"

namespace halvik {
namespace {

// ---- Helpers ----

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  // Rows follow one another from the top with no padding, four bytes to a pixel in the order red,
  // green, blue, alpha.
  std::vector<uint8_t> bytes;

  Image(int32_t w, int32_t h, Color fill = Color{0, 0, 0, 0})
      : width(w), height(h), bytes(size_t(w) * size_t(h) * 4) {
    for (size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i] = fill.r;
      bytes[i + 1] = fill.g;
      bytes[i + 2] = fill.b;
      bytes[i + 3] = fill.a;
    }
  }
  // Points into `bytes` instead of copying, so drawing through the view changes this image, and
  // the view must not outlive it. A copy of an Image has its own bytes, which is why tests can
  // keep a "before" copy and compare.
  RgbaImage view() { return RgbaImage{bytes.data(), width, height}; }
  Color at(int32_t x, int32_t y) const {
    // Rows come first: in an image 400 wide, pixel (3, 2) starts at byte (2 * 400 + 3) * 4 = 3212.
    // Nothing checks the range, so callers keep x and y inside the image.
    const uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Color{p[0], p[1], p[2], p[3]};
  }
};

using test::Ink;

// Drawn on a transparent image.
Ink inkOf(const Image& image) {
  return test::inkOf(image.width, image.height,
                     [&](int32_t x, int32_t y) { return image.at(x, y); });
}

// The defaults give 64 pixels per em (48 points * 96 / 72), antialiased without grid fitting, in
// opaque black. Because the colour is opaque, the alpha left on a transparent image is the glyph
// coverage itself. `y` is the top of the layout and not the baseline, which lies an ascent lower.
TextLine lineOf(std::u32string_view text, float points = 48, int32_t mode = 4) {
  TextLine line;
  line.family = "Arial";
  line.emPoints = points;
  line.renderingMode = mode;
  line.colour = Color{0, 0, 0, 255};
  line.x = 20;
  line.y = 20;
  line.text = text;
  return line;
}

Image draw(const TextLine& line, int32_t w = 400, int32_t h = 160) {
  Image image(w, h);
  // An EXPECT and not an ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failed draw the image is still returned and the calling test goes on to its own
  // checks.
  EXPECT_TRUE(textRasterizer().drawLine(image.view(), line)) << textRasterizer().lastError();
  return image;
}

// ---- Windows-1252 ----

struct CodePageCase {
  const char* name;
  uint8_t byte;
  char32_t expected;
};

class Windows1252Test : public testing::TestWithParam<CodePageCase> {};

TEST_P(Windows1252Test, MapsByteToCodePoint) {
  // Both sides are widened to plain integers so that a mismatch is printed as numbers.
  EXPECT_EQ(uint32_t(windows1252ToUnicode(GetParam().byte)), uint32_t(GetParam().expected));
}

// Covers the two ends of the range 0x80 to 0x9F, where the code page differs from Latin-1, and the
// five bytes it leaves undefined (81, 8D, 8F, 90, 9D), which must come out as the control
// character of the same number. From 0xA0 up, byte and code point are equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, Windows1252Test,
    testing::Values(
        CodePageCase{"Ascii", 0x41, U'A'}, CodePageCase{"Euro", 0x80, U'\u20AC'},
        CodePageCase{"LowQuote", 0x82, U'\u201A'}, CodePageCase{"Ellipsis", 0x85, U'\u2026'},
        CodePageCase{"SCaron", 0x8A, U'\u0160'}, CodePageCase{"LeftDoubleQuote", 0x93, U'\u201C'},
        CodePageCase{"EmDash", 0x97, U'\u2014'}, CodePageCase{"TradeMark", 0x99, U'\u2122'},
        CodePageCase{"YDiaeresis", 0x9F, U'\u0178'}, CodePageCase{"Undefined81", 0x81, U'\u0081'},
        CodePageCase{"Undefined8D", 0x8D, U'\u008D'}, CodePageCase{"Undefined8F", 0x8F, U'\u008F'},
        CodePageCase{"Undefined90", 0x90, U'\u0090'}, CodePageCase{"Undefined9D", 0x9D, U'\u009D'},
        CodePageCase{"NoBreakSpace", 0xA0, U'\u00A0'}, CodePageCase{"EAcute", 0xE9, U'\u00E9'},
        CodePageCase{"YDiaeresisLatin1", 0xFF, U'\u00FF'}),
    test::CaseName());

TEST(Windows1252StringTest, ConvertsEveryByteInOrder) {
  EXPECT_EQ(windows1252ToUnicode(std::string_view("caf\xE9 \x80\x39\x81")),
            std::u32string(U"caf\u00E9 \u20AC9\u0081"));
}

// ---- Rendering modes ----

struct ModeCase {
  const char* name;
  int32_t mode;
  bool singleBit;
  // True when the text origin is rounded to whole pixels, so that small shifts of the line leave
  // the picture unchanged.
  bool gridFitted;
};

class TextModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(TextModeTest, CoverageIsSingleBitOrAntialiased) {
  const Image image = draw(lineOf(U"Text quality", 30, GetParam().mode));
  int64_t partial = 0;
  int64_t full = 0;
  // Starts at 3 and steps by 4 to visit the alpha bytes only. The line is opaque black on a
  // transparent image, so alpha 255 is full coverage and a value between 1 and 254 is a smoothed
  // edge.
  for (size_t i = 3; i < image.bytes.size(); i += 4) {
    partial += image.bytes[i] != 0 && image.bytes[i] != 255;
    full += image.bytes[i] == 255;
  }
  // Without this check a blank image would pass the single-bit cases, since it has no partial
  // pixels either.
  EXPECT_GT(full, 0);
  if (GetParam().singleBit) {
    EXPECT_EQ(partial, 0);
  } else {
    EXPECT_GT(partial, 0);
  }
}

TEST_P(TextModeTest, GridFittedModesSnapTheOriginToWholePixels) {
  TextLine line = lineOf(U"Grid", 30, GetParam().mode);
  const Image whole = draw(line);
  // Less than the fractions left to the next rounding step of the origin (20.0) and of
  // the baseline (20 + 0.905 * 40 = 56.2).
  line.x += 0.25f;
  // With 30 points (40 pixels per em) the origin moves from 20 to 20.25 and the baseline from 56.2
  // to 56.45; both still round to 20 and 56, so a grid-fitted mode must give the same bytes.
  line.y += 0.25f;
  const Image shifted = draw(line);
  // Tested in both directions: the other modes have to react to the quarter pixel, and that
  // includes mode 2, which is single-bit but not grid-fitted.
  EXPECT_EQ(whole.bytes == shifted.bytes, GetParam().gridFitted);
}

// Grid fitting and antialiasing vary independently: modes 1 and 2 are both single-bit, yet only 1
// snaps. The out-of-range values 6 and -7 must give the same two answers as mode 0.
INSTANTIATE_TEST_SUITE_P(Cases, TextModeTest,
                         testing::Values(ModeCase{"SystemDefault", 0, false, false},
                                         ModeCase{"SingleBitGridFit", 1, true, true},
                                         ModeCase{"SingleBit", 2, true, false},
                                         ModeCase{"AntialiasGridFit", 3, false, true},
                                         ModeCase{"Antialias", 4, false, false},
                                         ModeCase{"ClearTypeGridFit", 5, false, true},
                                         ModeCase{"UnknownActsAsDefault", 6, false, false},
                                         ModeCase{"NegativeActsAsDefault", -7, false, false}),
                         test::CaseName());

// ---- Placement and size ----

TEST(TextRasterizerTest, TopOfCapitalsLiesBelowTheLayoutTopByAscentMinusCapHeight) {
  // Liberation Sans: ascender 1854 and cap height 1409 units of 2048, H's left bearing 0.08 em.
  TextLine line = lineOf(U"H", 72);  // 96 pixels per em
  line.x = 100;
  line.y = 50;
  const Ink ink = inkOf(draw(line));
  ASSERT_FALSE(ink.empty());
  // The expected edges are 50 + 20.9 = 70.9 for the top, 50 + 86.9 = 136.9 for the baseline and
  // 100 + 7.7 = 107.7 for the left. The margin of 1.5 pixels leaves room for smoothed edges and
  // rounding outwards to whole pixels.
  EXPECT_NEAR(ink.top, 50 + (1854.0 - 1409.0) / 2048 * 96, 1.5);
  // H has no descender, so its ink ends on the baseline. `bottom` and `right` are exclusive, one
  // past the last inked row or column.
  EXPECT_NEAR(ink.bottom, 50 + 1854.0 / 2048 * 96, 1.5);
  EXPECT_NEAR(ink.left, 100 + 0.08 * 96, 1.5);
}

TEST(TextRasterizerTest, InkHeightScalesWithTheEmSize) {
  const Ink small = inkOf(draw(lineOf(U"H", 24)));
  const Ink large = inkOf(draw(lineOf(U"H", 96), 400, 200));
  ASSERT_FALSE(small.empty());
  // Cap height 1409 / 2048 em at 32 and 128 pixels per em.
  EXPECT_NEAR(small.height(), 1409.0 / 2048 * 32, 1.5);
  // The two heights come to about 22.0 and 88.1 pixels, four times apart like the point sizes.
  // Checking each against the font's units, and not only their ratio, also catches a wrong scale
  // common to both.
  EXPECT_NEAR(large.height(), 1409.0 / 2048 * 128, 1.5);
}

TEST(TextRasterizerTest, KerningPullsPairsTogether) {
  // A, V and X share one advance in the Arial metrics; only A-V is a kerning pair.
  const Ink kerned = inkOf(draw(lineOf(U"AV", 96), 400, 200));
  const Ink plain = inkOf(draw(lineOf(U"AX", 96), 400, 200));
  // Both lines start at the same x with the same letter, so the right edges can be compared
  // directly. At 128 pixels per em the margin of 2 pixels is about 0.016 em, enough to keep a
  // small difference in the outlines from passing as kerning.
  EXPECT_LT(kerned.right, plain.right - 2);
}

TEST(TextRasterizerTest, ControlCharactersDrawNothing) {
  // Equal bytes prove more than missing ink: a control character with an advance, or one drawn as
  // a placeholder box, would move or add something. The escapes take exactly four digits, so the B
  // and C after them are ordinary letters.
  EXPECT_EQ(draw(lineOf(U"A\u0001B\u0081C")).bytes, draw(lineOf(U"ABC")).bytes);
}

// ---- Blending ----

TEST(TextRasterizerTest, PixelsOutsideTheGlyphsKeepEveryByte) {
  Image background(400, 160);
  // A fixed seed gives the same noise on each run, so a failure can be repeated. The generator
  // relies on unsigned overflow wrapping around, and takes the top byte because the low bits of
  // such a sequence repeat after short periods.
  uint32_t seed = 12345;
  for (uint8_t& b : background.bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  TextLine line = lineOf(U"Keep me", 48);
  // Neither opaque nor invisible, so covered pixels go through real blending with a background
  // whose alpha varies as well.
  line.colour = Color{10, 200, 30, 180};
  line.style = kTextUnderline | kTextStrikeout;
  Image drawn = background;
  ASSERT_TRUE(textRasterizer().drawLine(drawn.view(), line));
  // The same line on a transparent image serves as a map of what was touched: alpha 0 there means
  // the glyphs and both decoration lines left that pixel alone.
  const Image coverage = draw(line);
  int64_t changed = 0;
  for (int32_t y = 0; y < drawn.height; ++y) {
    for (int32_t x = 0; x < drawn.width; ++x) {
      if (coverage.at(x, y).a == 0) {
        // ASSERT ends the test at the first wrong pixel; otherwise a general fault could print up
        // to 400 * 160 = 64000 failures.
        ASSERT_EQ(drawn.at(x, y), background.at(x, y)) << x << "," << y;
      } else {
        // Counted and not demanded of each covered pixel, because faint coverage can round back to
        // the bytes that were already there. The total checked below shows that the line was drawn
        // at all.
        changed += !(drawn.at(x, y) == background.at(x, y));
      }
    }
  }
  EXPECT_GT(changed, 100);
}

struct BlendCase {
  const char* name;
  Color background;
  Color colour;
  Color expected;  // a fully covered pixel
};

class TextBlendTest : public testing::TestWithParam<BlendCase> {};

// Draws the line twice at the same place: once in the case's colour on the case's background, once
// in opaque black on a transparent mask. The mask only tells where to read the result, so both
// images must have the same size.
TEST_P(TextBlendTest, FullyCoveredPixelFollowsSourceOver) {
  TextLine line = lineOf(U"I", 96, 1);  // single-bit: coverage is 0 or 255
  line.colour = GetParam().colour;
  Image image(200, 200, GetParam().background);
  ASSERT_TRUE(textRasterizer().drawLine(image.view(), line));
  Image mask(200, 200);
  // The mask needs its own visible colour: in the InvisibleColour case the tested alpha is 0 and
  // would leave no ink to find.
  line.colour = Color{0, 0, 0, 255};
  ASSERT_TRUE(textRasterizer().drawLine(mask.view(), line));
  const Ink ink = inkOf(mask);
  ASSERT_FALSE(ink.empty());
  // The centre of the ink box falls inside the stem of a sans-serif I, where coverage is full. A
  // letter such as O would have a hole there.
  const int32_t x = (ink.left + ink.right) / 2;
  const int32_t y = (ink.top + ink.bottom) / 2;
  const Color got = image.at(x, y);
  const Color want = GetParam().expected;
  EXPECT_EQ(got.r, want.r);
  EXPECT_EQ(got.g, want.g);
  EXPECT_EQ(got.b, want.b);
  EXPECT_EQ(got.a, want.a);
}

// The notes below use w = dA * (255 - a) and sum = a * 255 + w, with a the source alpha and dA the
// background's. For HalfOverTransparent, w = 0 and sum = 128 * 255 = 32640, so red is (200 * 32640
// + 16320) / 32640 = 200: the background's colour has no weight when its alpha is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlendTest,
    testing::Values(
        // Byte order: red lands in the first byte, blue in the third.
        BlendCase{"OpaqueRedOverTransparent", {0, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        BlendCase{"OpaqueReplacesAnything", {9, 99, 199, 77}, {1, 2, 3, 255}, {1, 2, 3, 255}},
        // Over transparent black the colour is kept exactly, with the source alpha.
        BlendCase{"HalfOverTransparent", {0, 0, 0, 0}, {200, 100, 50, 128}, {200, 100, 50, 128}},
        // w = 255 * 127, sum = 65025: g = (255 * 32385 + 32512) / 65025 = 127.
        BlendCase{"HalfRedOverWhite", {255, 255, 255, 255}, {255, 0, 0, 128}, {255, 127, 127, 255}},
        // a = 64, dA = 128: w = 24448, sum = 40768, out.A = 160,
        // r = (255 * 64 * 255 + 0 + 20384) / 40768 = 102, b = (100 * 24448 + 20384) / 40768 = 60.
        BlendCase{"QuarterOverHalf", {0, 0, 100, 128}, {255, 0, 0, 64}, {102, 0, 60, 160}},
        // Alpha 0 changes nothing.
        BlendCase{"InvisibleColour", {5, 6, 7, 8}, {255, 255, 255, 0}, {5, 6, 7, 8}}),
    test::CaseName());

// ---- Styles ----

TEST(TextRasterizerTest, BoldIsWiderThanRegular) {
  TextLine line = lineOf(U"Bold", 48);
  const Ink regular = inkOf(draw(line));
  line.style = kTextBold;
  const Ink bold = inkOf(draw(line));
  EXPECT_GT(bold.width(), regular.width());
  // Width alone could also grow through wider spacing, so the amount of ink is compared too.
  EXPECT_GT(bold.pixels, regular.pixels);
}

TEST(TextRasterizerTest, ItalicSlantsTheGlyphs) {
  TextLine line = lineOf(U"I", 96);
  const Image regular = draw(line, 400, 200);
  line.style = kTextItalic;
  const Image italic = draw(line, 400, 200);
  // The stem of an upright I is as wide at the top as at the bottom; an italic one moves
  // right as it rises.
  const auto stemLeft = [](const Image& image, int32_t y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (image.at(x, y).a > 128) return x;
    }
    return -1;
  };
  const Ink ink = inkOf(regular);
  const int32_t upper = ink.top + 5;
  const int32_t lower = ink.bottom - 5;
  EXPECT_EQ(stemLeft(regular, upper), stemLeft(regular, lower));
  EXPECT_GT(stemLeft(italic, upper), stemLeft(italic, lower) + 5);
}

TEST(TextRasterizerTest, UnderlineAddsInkBelowTheBaseline) {
  TextLine line = lineOf(U"Text", 48);
  const Ink plain = inkOf(draw(line));
  line.style = kTextUnderline;
  const Ink underlined = inkOf(draw(line));
  // Baseline at 20 + 0.905 * 64 = 77.9; the underline lies about 0.1 em below it.
  EXPECT_GT(underlined.bottom, plain.bottom + 3);
  // An upper limit as well, so that a line placed far too low or drawn far too thick fails. At 64
  // pixels per em the expected distance is about 6.4 pixels, and "Text" has no descenders that
  // could blur the comparison.
  EXPECT_LT(underlined.bottom, plain.bottom + 16);
  EXPECT_EQ(underlined.top, plain.top);
}

TEST(TextRasterizerTest, StrikeoutCrossesTheLineAtHalfTheXHeight) {
  // Mode 3 fits to the grid and smooths.
  TextLine line = lineOf(U"Text", 48, 3);
  const Image plain = draw(line);
  line.style = kTextStrikeout;
  const Image struck = draw(line);
  const Ink ink = inkOf(plain);
  // The line must stay within the letters' own height, so the ink box may not grow upwards or
  // downwards.
  EXPECT_EQ(inkOf(struck).bottom, ink.bottom);
  EXPECT_EQ(inkOf(struck).top, ink.top);
  // Somewhere between cap top and baseline a row is covered from the first ink to the last.
  int32_t solidRows = 0;
  for (int32_t y = ink.top; y < ink.bottom; ++y) {
    bool solid = true;
    // Leaves out 8 pixels at each end, where the letters' edges and the ends of the line need not
    // agree, and stops at the first gap in the row. The gaps between letters are what only the
    // strikeout can fill.
    for (int32_t x = ink.left + 8; x < ink.right - 8 && solid; ++x) solid = struck.at(x, y).a > 0;
    solidRows += solid;
  }
  EXPECT_GE(solidRows, 2);
}

// ---- Fonts ----

TEST(TextRasterizerTest, UnknownFamilyFallsBackTheSameWayEveryTime) {
  TextLine line = lineOf(U"Fallback", 40);
  line.family = "No Such Family Anywhere";
  const Image first = draw(line);
  EXPECT_FALSE(inkOf(first).empty());
  // Another face is drawn between the two fallback draws, so the choice must not depend on which
  // font was used last. This image also shows, by its different bytes, that the fallback is not
  // simply the Arial face.
  line.family = "Arial";
  const Image other = draw(line);
  line.family = "No Such Family Anywhere";
  EXPECT_EQ(draw(line).bytes, first.bytes);
  EXPECT_NE(other.bytes, first.bytes);
}

// A fontconfig configuration of its own for as long as it lives: only the fonts in
// `fontFolder` (none when it is empty), its cache in the scratch folder.
class ScopedFontconfig {
 public:
  // `writeConfig` runs while the argument is being formed, so the file is complete before
  // FONTCONFIG_FILE names it.
  ScopedFontconfig(const std::filesystem::path& scratch, const std::string& fontFolder)
      : environment_("FONTCONFIG_FILE", writeConfig(scratch, fontFolder).c_str()) {}

 private:
  static std::filesystem::path writeConfig(const std::filesystem::path& scratch,
                                           const std::string& fontFolder) {
    const auto config = scratch / "fonts.conf";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before its path is returned. An existing fonts.conf in the same scratch
    // folder is overwritten.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>"
                          << (fontFolder.empty() ? "" : "<dir>" + fontFolder + "</dir>")
                          << "<cachedir>" << scratch.string() << "</cachedir></fontconfig>\n";
    return config;
  }

  test::ScopedEnvironment environment_;
};

TEST(TextRasterizerTest, NoFontsDrawNothingAndSayWhy) {
  const auto dir = test::makeScratchDirectory("halvik-text-nofonts");
  // A rasteriser of its own and not the shared `textRasterizer()`, which other tests may already
  // have used with the system's fonts.
  TextRasterizer rasterizer;
  std::vector<std::string> warnings;
  rasterizer.setWarningHandler([&](const std::string& message) { warnings.push_back(message); });
  Image image(100, 60, Color{1, 2, 3, 4});
  const Image before = image;
  // Declared outside the block so that the result can be checked after the font configuration has
  // been put back.
  bool drawn = true;
  {
    const ScopedFontconfig noFonts(dir, "");
    drawn = rasterizer.drawLine(image.view(), lineOf(U"Text", 20));
    // Different text in the same family: the face is asked for again, but the warning must not be
    // repeated.
    rasterizer.drawLine(image.view(), lineOf(U"Again", 20));
  }
  EXPECT_FALSE(drawn);
  EXPECT_EQ(image.bytes, before.bytes);
  EXPECT_NE(rasterizer.lastError().find("text: "), std::string::npos);
  // Said once, however often the face is asked for.
  EXPECT_EQ(warnings, std::vector<std::string>{rasterizer.lastError()});
  // Runs after the inner block has ended, so FONTCONFIG_FILE no longer names a file in the folder
  // being removed.
  std::filesystem::remove_all(dir);
}

// A project's notes hear each message once for that project, whatever the rasteriser (or
// another project) heard before: the caches are shared, what was told is not.
TEST(TextRasterizerTest, EachOwnerOfNotesIsToldOnceWhateverOthersWereTold) {
  TextRasterizer rasterizer;
  std::vector<std::string> warnings;
  rasterizer.setWarningHandler([&](const std::string& message) { warnings.push_back(message); });
  TextLine line = lineOf(U"Text", 20);
  line.family = "No Such Face Anywhere";
  Image image(100, 60);
  TextNotes first, second;
  // The five calls must give three warnings: one for `first` and none for its repeat, one for
  // `second`, then one for the calls without notes, where the rasteriser itself remembers what it
  // has said, and none for the last.
  rasterizer.drawLine(image.view(), line, &first);
  rasterizer.drawLine(image.view(), line, &first);
  rasterizer.drawLine(image.view(), line, &second);
  rasterizer.drawLine(image.view(), line);
  rasterizer.drawLine(image.view(), line);
  // ASSERT, because the next lines index into the vector.
  ASSERT_EQ(warnings.size(), 3u);
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(warnings[0].rfind("text: ", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1], warnings[0]);
  EXPECT_EQ(warnings[2], warnings[0]);
  EXPECT_EQ(first.told, second.told);
}

// ---- Own font folders ----

// The rasteriser's own folders come first, fontconfig second, the own faces again when
// fontconfig has nothing; a face that is not there warns once, naming the face used. Each
// case draws with copies of the system's font files and compares with the same file drawn
// through the system's fontconfig (the reference family and style).
struct OwnFontCase {
  const char* name;
  std::vector<const char*> ownFiles;         // copied into the own font folder
  std::vector<const char*> fontconfigFiles;  // all fontconfig knows (none: no fonts)
  const char* family;
  int32_t style;
  // The family and style that must give the same picture when drawn through the system's
  // fontconfig. They differ from `family` and `style` where a substitute is expected.
  const char* referenceFamily;
  int32_t referenceStyle;
  const char* warning;  // the one warning expected, or empty
};

// Where the two font packages install their files. A missing file makes `copy_file` throw, so the
// test fails there and does not go on with fewer fonts.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr char kLiberationSans[] =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The cases separate who answers from who warns. For Verdana with DejaVu in the own folder and
// Liberation in fontconfig, fontconfig's choice wins; without fontconfig fonts the own DejaVu is
// used. Both warn, while Arial drawn with Liberation Sans is silent. In the last case the
// reference style is 0: bold is missing, and the regular face is drawn as it is, without
// artificial thickening.
const OwnFontCase kOwnFontCases[] = {
    {"OwnFaceComesBeforeFontconfigs",
     {kDejaVuSans},
     {kLiberationSans},
     "DejaVu Sans",
     0,
     "DejaVu Sans",
     0,
     ""},
    {"OwnFaceNeedsNoFontconfigFonts", {kDejaVuSans}, {}, "DejaVu Sans", 0, "DejaVu Sans", 0, ""},
    {"NamesCompareWithoutBlanksAndCase",
     {kDejaVuSans, kDejaVuSansBold},
     {},
     "dejavusans",
     kTextBold,
     "DejaVu Sans",
     kTextBold,
     ""},
    {"MissingFaceTakesFontconfigsChoice",
     {kDejaVuSans},
     {kLiberationSans},
     "Verdana",
     0,
     "Liberation Sans",
     0,
     "text: font \"Verdana\" is missing; using \"Liberation Sans Regular\" instead"},
    {"MissingFaceWithoutFontconfigTakesAnOwnFace",
     {kDejaVuSans},
     {},
     "Verdana",
     0,
     "DejaVu Sans",
     0,
     "text: font \"Verdana\" is missing; using \"DejaVu Sans Book\" instead"},
    {"MetricTwinStandsInSilentlyFromTheOwnFolder",
     {kDejaVuSans, kLiberationSans},
     {kDejaVuSans},
     "Arial",
     0,
     "Liberation Sans",
     0,
     ""},
    {"MissingStyleIsNamedToo",
     {kDejaVuSans},
     {},
     "DejaVu Sans",
     kTextBold,
     "DejaVu Sans",
     0,
     "text: font \"DejaVu Sans Bold\" is missing; using \"DejaVu Sans Book\" instead"},
};

class TextOwnFonts : public testing::TestWithParam<OwnFontCase> {};

TEST_P(TextOwnFonts, ComeFirstAndMissingFacesWarnOnce) {
  const OwnFontCase& c = GetParam();
  namespace fs = std::filesystem;
  const fs::path scratch = test::makeScratchDirectory("halvik-text-own");
  fs::create_directories(scratch / "own");
  fs::create_directories(scratch / "fontconfig");
  for (const char* file : c.ownFiles) {
    fs::copy_file(file, scratch / "own" / fs::path(file).filename());
  }
  for (const char* file : c.fontconfigFiles) {
    fs::copy_file(file, scratch / "fontconfig" / fs::path(file).filename());
  }

  // The first folder is never created: a folder that does not exist must be passed over and the
  // search must go on to the next one.
  TextRasterizer rasterizer({(scratch / "missing").string(), (scratch / "own").string()});
  std::vector<std::string> warnings;
  rasterizer.setWarningHandler([&](const std::string& message) { warnings.push_back(message); });
  TextLine line = lineOf(U"Halvik 42", 40);
  line.family = c.family;
  line.style = c.style;
  Image drawn(400, 160);
  {
    // An empty name writes a configuration without any font folder. Both draws have to happen
    // inside this block, since the reference further down needs the system's configuration again.
    const ScopedFontconfig config(
        scratch, c.fontconfigFiles.empty() ? "" : (scratch / "fontconfig").string());
    ASSERT_TRUE(rasterizer.drawLine(drawn.view(), line)) << rasterizer.lastError();
    // The second draw must repeat the picture exactly, and it gives a repeated warning the chance
    // to show up in the list below.
    Image again(400, 160);
    rasterizer.drawLine(again.view(), line);
    EXPECT_EQ(again.bytes, drawn.bytes);
  }
  // The whole list is compared, so a silent case fails on any warning and the others on a second
  // one or on different wording.
  EXPECT_EQ(warnings, std::string(c.warning).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.warning});

  TextLine reference = line;
  reference.family = c.referenceFamily;
  reference.style = c.referenceStyle;
  // Two blank images would also be equal, so ink is required before the comparison.
  EXPECT_FALSE(inkOf(drawn).empty());
  // `draw` uses its default size of 400 by 160 here, the size of `drawn`; the two must stay the
  // same for the bytes to match.
  EXPECT_EQ(drawn.bytes, draw(reference).bytes);
  fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextOwnFonts, testing::ValuesIn(kOwnFontCases), test::CaseName());

// ---- Nothing to draw, and lines at the edges ----

struct QuietCase {
  const char* name;
  std::u32string_view text;
  float points;
  float x;
};

class TextQuietTest : public testing::TestWithParam<QuietCase> {};

// Having nothing to draw counts as success, unlike having no font: the call returns true and
// leaves each byte as it was.
TEST_P(TextQuietTest, DrawsNothing) {
  TextLine line = lineOf(GetParam().text, GetParam().points);
  line.x = GetParam().x;
  // Both decoration lines are switched on so that an empty or unusable line cannot leave a stray
  // underline or strikeout behind.
  line.style = kTextUnderline | kTextStrikeout;
  Image image(200, 100, Color{40, 50, 60, 70});
  const Image before = image;
  EXPECT_TRUE(textRasterizer().drawLine(image.view(), line));
  EXPECT_EQ(image.bytes, before.bytes);
}

// NaN compares false with every number, so a check like size <= 0 would not stop it. In FarLeft
// the text is only about 27 pixels per em and starts at -5000, so it ends long before column 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextQuietTest,
    testing::Values(QuietCase{"EmptyText", U"", 20, 10}, QuietCase{"OnlyControls", U"\n\t", 20, 10},
                    QuietCase{"ZeroSize", U"Text", 0, 10},
                    QuietCase{"NegativeSize", U"Text", -5, 10},
                    QuietCase{"NaNSize", U"Text", std::numeric_limits<float>::quiet_NaN(), 10},
                    QuietCase{"InfiniteX", U"Text", 20, std::numeric_limits<float>::infinity()},
                    QuietCase{"FarRight", U"Text", 20, 5000},
                    QuietCase{"FarLeft", U"Text", 20, -5000}),
    test::CaseName());

TEST(TextRasterizerTest, LinesCrossingTheEdgesAreCut) {
  TextLine line = lineOf(U"Edges", 200);
  line.style = kTextUnderline;
  line.x = -60;
  line.y = -100;
  // At 200 points (about 267 pixels per em) the capital reaches from about y = -42 down to a
  // baseline near 141, so it spans the whole image height and is cut on the left, at the top and
  // at the bottom.
  EXPECT_EQ(inkOf(draw(line, 120, 80)).left, 0);
  line.emPoints = 100;
  line.x = 60;
  line.y = 30;
  const Ink ink = inkOf(draw(line, 120, 80));
  // The second placement overruns the right and lower edges. The limits are exclusive, so ink in
  // the last column and row gives exactly 120 and 80.
  EXPECT_EQ(ink.right, 120);
  EXPECT_EQ(ink.bottom, 80);
}

TEST(TextRasterizerTest, HugeSizeOnASmallImageStaysWithinIt) {
  // 20000 points: about 26667 pixels per em, far bigger than the image.
  TextLine line = lineOf(U"W", 20000);
  // The image is a 64-pixel window placed 3000 pixels into the line's box. Only the success of the
  // call is checked, not what is visible there.
  line.x = -3000;
  line.y = -3000;
  Image image(64, 64);
  EXPECT_TRUE(textRasterizer().drawLine(image.view(), line));
}

}  // namespace
}  // namespace halvik
