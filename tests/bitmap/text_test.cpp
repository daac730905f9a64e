// Text: the operator's mapping of its parameters and strings onto the text rasteriser, its
// input copy, and its stream payload. Uses the installed fonts (fonts-liberation2 gives
// "Arial", fonts-dejavu-core the fallback).
#include "bitmap/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "bitmap/registration.h"
#include "graph/stream_reader.h"
#include "platform/text_rasterizer.h"
#include "support/case_name.h"
#include "support/ink.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

// ---- Helpers ----

// An input of a size of its own, filled with a pattern that changes every pixel's bytes.
class PatternBitmap : public BitmapOperator {
 public:
  // With transparent set, compute clears the pixels instead, so the input supplies little more
  // than a size.
  PatternBitmap(int32_t width, int32_t height, bool transparent = false)
      : BitmapOperator(width, height), transparent_(transparent) {}
  int32_t typeId() const override { return 9000; }
  // Left empty so that the size given to the constructor stays.
  void prepareSize() override {}
  void compute() override {
    PixelBuffer& out = bitmap();
    for (size_t i = 0; i < out.pixels.size(); ++i) {
      // The bytes wrap modulo 256: pixel 40 gets red 280 - 256 = 24 and alpha 1340 - 1280 = 60.
      // Since alpha varies too, a Text that blended its input instead of copying it would be
      // noticed.
      out.pixels[i] = transparent_ ? Color{0, 0, 0, 0}
                                   : Color{uint8_t(i * 7), uint8_t(i * 13 + 5), uint8_t(i >> 3),
                                           uint8_t(i * 31 + 100)};
    }
    markClean();
  }

 private:
  bool transparent_;
};

using test::Ink;

// Non-transparent pixels of a bitmap drawn over transparent black.
Ink inkOf(const PixelBuffer& buffer) {
  return test::inkOf(buffer.width, buffer.height,
                     [&](int32_t x, int32_t y) { return buffer.row(y)[x]; });
}

// What the rasteriser draws on transparent black for the given line.
std::vector<Color> rasterised(int32_t width, int32_t height, TextLine line) {
  // The rasteriser draws straight into this vector through the RgbaImage, which does not own it.
  // The cast relies on Color being four bytes in the order R, G, B, A with no gaps between pixels.
  std::vector<Color> pixels(size_t(width) * size_t(height), Color{0, 0, 0, 0});
  textRasterizer().drawLine(RgbaImage{reinterpret_cast<uint8_t*>(pixels.data()), width, height},
                            line);
  return pixels;
}

// The line keeps only a view of the text, so the characters must live until it is drawn; the
// callers pass literals, which do.
TextLine defaultLine(float x, float y, float points, std::u32string_view text) {
  TextLine line;
  line.family = "Arial";
  line.emPoints = points;
  // The mode is the rendering hint plus one, so 4 stands for a hint of 3.
  line.renderingMode = 4;
  line.colour = Color{0, 0, 0, 255};
  line.x = x;
  line.y = y;
  line.text = text;
  return line;
}

// Computes whether or not the operator is dirty. The reference points into the operator, so a
// later compute overwrites what it shows; tests that compare two results of one Text copy the
// pixels first.
const PixelBuffer& computed(Text& text) {
  text.compute();
  return text.bitmap();
}

// ---- Defaults and placement ----

TEST(TextTest, DefaultsDrawTheWordTextAt128In48PointBlack) {
  Text text;
  const PixelBuffer& out = computed(text);
  ASSERT_EQ(out.width, 512);
  ASSERT_EQ(out.height, 512);
  // Position and size count in 256ths of the picture: 64 * 512 / 256 = 128 for both coordinates,
  // and a size of 24 gives 24 * 512 / 256 = 48 points.
  EXPECT_EQ(out.pixels, rasterised(512, 512, defaultLine(128.0f, 128.0f, 48.0f, U"Text")));
  const Ink ink = inkOf(out);
  ASSERT_FALSE(ink.empty());
  // The layout box starts at (128, 128); the T's top is the ascent minus the cap height
  // (about 14 pixels at 64 pixels per em) below it.
  EXPECT_GE(ink.left, 128);
  EXPECT_LE(ink.left, 132);
  EXPECT_GE(ink.top, 128);
  EXPECT_LE(ink.top, 146);
  EXPECT_FALSE(text.isDirty());
}

struct SizeCase {
  const char* name;
  int32_t height;
  float expectedPoints;
};

class TextSizeTest : public testing::TestWithParam<SizeCase> {};

// The width stays at 256 while the height changes, so x remains 64 and only y and the point size
// follow the height: for 1024 rows y is 256 and the size 24 * 4 = 96.
TEST_P(TextSizeTest, SizeIsPointsPer256Rows) {
  const int32_t height = GetParam().height;
  PatternBitmap input(256, height, true);
  Text text;
  text.connectInput(&input);
  text.setText("Hx");
  const PixelBuffer& out = computed(text);
  ASSERT_EQ(out.height, height);
  const TextLine line =
      defaultLine(64.0f, float(64 * height) / 256.0f, GetParam().expectedPoints, U"Hx");
  std::vector<Color> reference = rasterised(256, height, line);
  EXPECT_EQ(out.pixels, reference);
  // The move empties reference, so the pixel comparison has to come before it.
  PixelBuffer referenceBuffer{256, height, std::move(reference)};
  EXPECT_EQ(inkOf(out).height(), inkOf(referenceBuffer).height());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextSizeTest,
                         testing::Values(SizeCase{"Height256Is24Point", 256, 24.0f},
                                         SizeCase{"Height1024Is96Point", 1024, 96.0f}),
                         test::CaseName());

TEST(TextTest, PositionKeepsItsFractionOfAPixel) {
  // 3 / 256 of 100 pixels is 1.171875: not truncated to 1.
  PatternBitmap input(100, 100, true);
  Text text;
  text.connectInput(&input);
  text.position.setValue(Int2{3, 5});
  text.size.setValue(40);
  const PixelBuffer& out = computed(text);
  // The size keeps its fraction as well: 40 * 100 / 256 = 15.625.
  EXPECT_EQ(out.pixels, rasterised(100, 100, defaultLine(1.171875f, 1.953125f, 15.625f, U"Text")));
}

// ---- Input and colour ----

TEST(TextTest, InputPixelsStayExactOutsideTheGlyphs) {
  PatternBitmap input(300, 200);
  PatternBitmap clear(300, 200, true);
  Text over;
  over.connectInput(&input);
  Text alone;
  alone.connectInput(&clear);
  // Both texts get the same settings, so the one drawn over transparent black serves as a mask of
  // where the other one has ink.
  for (Text* t : {&over, &alone}) {
    t->colour.setValue(rgba(200, 10, 10, 200));
    t->style.setValue(kTextUnderline);
  }
  const PixelBuffer& drawn = computed(over);
  const PixelBuffer& coverage = computed(alone);
  // The pattern depends only on the pixel index, so filling it again gives the same pixels that
  // were copied.
  input.compute();
  int64_t covered = 0;
  for (size_t i = 0; i < drawn.pixels.size(); ++i) {
    if (coverage.pixels[i].a == 0) {
      ASSERT_EQ(drawn.pixels[i], input.bitmap().pixels[i]) << "pixel " << i;
    } else {
      ++covered;
    }
  }
  // Without this the loop would also pass if no text had been drawn at all.
  EXPECT_GT(covered, 100);
}

TEST(TextTest, ColourBytesLandInPixelOrder) {
  Text text;
  text.colour.setValue(rgba(255, 0, 0, 255));
  const PixelBuffer& out = computed(text);
  int64_t solid = 0;
  for (const Color& p : out.pixels) {
    // Edge pixels with partial alpha are left out; only fully covered ones must have the exact
    // colour.
    if (p.a != 255) continue;
    ++solid;
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
  }
  EXPECT_GT(solid, 100);
}

// ---- Rendering hint and style ----

struct HintCase {
  const char* name;
  int32_t hint;
  // True when the mode draws no partly transparent pixel.
  bool singleBit;
};

class TextHintTest : public testing::TestWithParam<HintCase> {};

TEST_P(TextHintTest, HintPlusOneSelectsTheMode) {
  Text text;
  text.renderingHint.setValue(GetParam().hint);
  const PixelBuffer& out = computed(text);
  int64_t partial = 0;
  int64_t full = 0;
  for (const Color& p : out.pixels) {
    // Each comparison adds 1 or 0, so partial counts the pixels with an alpha strictly between 0
    // and 255.
    partial += p.a != 0 && p.a != 255;
    full += p.a == 255;
  }
  EXPECT_GT(full, 0);
  // Checks both directions: single-bit modes may not have partial pixels, and antialiased modes
  // must have some. A hint of -1 selects mode 0, which counts as antialiased here.
  EXPECT_EQ(partial == 0, GetParam().singleBit);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextHintTest,
                         testing::Values(HintCase{"ZeroIsSingleBitGridFit", 0, true},
                                         HintCase{"OneIsSingleBit", 1, true},
                                         HintCase{"TwoIsAntialiasGridFit", 2, false},
                                         HintCase{"ThreeIsAntialias", 3, false},
                                         HintCase{"MinusOneIsDefault", -1, false}),
                         test::CaseName());

struct StyleCase {
  const char* name;
  int32_t style;
};

class TextStyleTest : public testing::TestWithParam<StyleCase> {};

TEST_P(TextStyleTest, StyleFlagsReachTheRasteriser) {
  Text text;
  text.style.setValue(GetParam().style);
  const PixelBuffer& out = computed(text);
  TextLine line = defaultLine(128.0f, 128.0f, 48.0f, U"Text");
  line.style = GetParam().style;
  EXPECT_EQ(out.pixels, rasterised(512, 512, line));
  // If the rasteriser ignored the style, the comparison above would still hold, since both sides
  // come from it. This one shows that the flag changes the picture.
  EXPECT_NE(out.pixels, rasterised(512, 512, defaultLine(128.0f, 128.0f, 48.0f, U"Text")));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextStyleTest,
                         testing::Values(StyleCase{"Bold", kTextBold},
                                         StyleCase{"Italic", kTextItalic},
                                         StyleCase{"Underline", kTextUnderline},
                                         StyleCase{"Strikeout", kTextStrikeout},
                                         StyleCase{"All", 15}),
                         test::CaseName());

TEST(TextTest, BoldIsWiderAndUnderlineReachesBelowTheBaseline) {
  Text regular;
  Text bold;
  bold.style.setValue(kTextBold);
  Text underlined;
  underlined.style.setValue(kTextUnderline);
  const Ink plainInk = inkOf(computed(regular));
  EXPECT_GT(inkOf(computed(bold)).width(), plainInk.width());
  EXPECT_GT(inkOf(computed(underlined)).bottom, plainInk.bottom + 3);
}

// ---- Strings ----

TEST(TextTest, UnknownFamilyFallsBackDeterministically) {
  Text text;
  text.setFont("Certainly Not Installed");
  // A copy, because the second compute writes into the same buffer.
  const std::vector<Color> first = computed(text).pixels;
  EXPECT_FALSE(inkOf(text.bitmap()).empty());
  text.invalidate();
  EXPECT_EQ(computed(text).pixels, first);
}

TEST(TextTest, StreamBytesAreWindows1252) {
  Text text;
  text.setText("\x80\xE9\x93");
  // 0x80 and 0x93 tell Windows-1252 from Latin-1, where both are control codes; here they become
  // the euro sign and a left double quote. 0xE9 is the same letter in both.
  EXPECT_EQ(computed(text).pixels,
            rasterised(512, 512, defaultLine(128.0f, 128.0f, 48.0f, U"\u20AC\u00E9\u201C")));
}

// With nothing to draw, the result is the input unchanged, or transparent black when no input is
// connected.
TEST(TextTest, EmptyTextLeavesTheCopy) {
  PatternBitmap input(64, 32);
  Text text;
  text.connectInput(&input);
  text.setText("");
  const PixelBuffer& out = computed(text);
  EXPECT_EQ(out.pixels, input.bitmap().pixels);

  Text alone;
  alone.setText("");
  for (const Color& p : computed(alone).pixels) ASSERT_EQ(p, (Color{0, 0, 0, 0}));
}

TEST(TextTest, ChangingAParameterRedraws) {
  Text text;
  const std::vector<Color> before = computed(text).pixels;
  text.position.setValue(Int2{10, 10});
  EXPECT_TRUE(text.isDirty());
  EXPECT_NE(computed(text).pixels, before);
}

// ---- Stream payload ----

void writeInt(StreamWriter& w, int32_t v) {
  w.writeU8(0);
  w.writeI32(v);
}

TEST(TextTest, LoadReadsRecordsAndStringsInPayloadOrder) {
  StreamWriter w;
  w.writeU8(0);  // position
  w.writeI32(32);
  w.writeI32(16);
  w.writeU8(0);  // colour: four bytes R, G, B, A
  w.writeU32(rgba(10, 20, 30, 40).packed());
  writeInt(w, 12);  // size
  w.writeString("DejaVu Sans");
  writeInt(w, 9);  // style
  writeInt(w, 1);  // rendering hint
  w.writeString("Hello \xA9");
  w.writeU8(0xEE);  // the next record's first byte

  Text text;
  StreamReader reader(w.bytes());
  test::loadPayload(text, reader);
  ASSERT_TRUE(reader.ok()) << reader.error();
  // Everything but the last byte has been read, so loading stopped exactly at the end of its own
  // payload.
  EXPECT_EQ(reader.cursor(), w.size() - 1);
  EXPECT_EQ(text.position.value().x, 32);
  EXPECT_EQ(text.position.value().y, 16);
  EXPECT_EQ(text.colour.value(), rgba(10, 20, 30, 40));
  EXPECT_EQ(text.size.value(), 12);
  EXPECT_EQ(text.style.value(), 9);
  EXPECT_EQ(text.renderingHint.value(), 1);
  EXPECT_EQ(text.font(), "DejaVu Sans");
  EXPECT_EQ(text.text(), "Hello \xA9");

  // The loaded values scale by 512 / 256 = 2: position (32, 16) becomes (64, 32) and size 12
  // becomes 24 points. The hint of 1 becomes mode 2 below.
  TextLine line = defaultLine(64.0f, 32.0f, 24.0f, U"Hello \u00A9");
  line.family = "DejaVu Sans";
  line.colour = rgba(10, 20, 30, 40);
  line.style = 9;
  line.renderingMode = 2;
  EXPECT_EQ(computed(text).pixels, rasterised(512, 512, line));
}

// The payload ends inside the family name. Values read before that point stay, so size is 30,
// while the cut-off name and the text after it keep their defaults.
TEST(TextTest, StringCutOffByTheEndKeepsItsDefault) {
  StreamWriter w;
  w.writeU8(0);
  w.writeI32(1);
  w.writeI32(2);
  w.writeU8(0);
  w.writeU32(0xFFFFFFFFu);
  writeInt(w, 30);
  // These two letters must not replace the font, not even in part.
  w.writeU8('A');  // a family name without its zero byte
  w.writeU8('r');

  Text text;
  StreamReader reader(w.bytes());
  test::loadPayload(text, reader);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(text.font(), "Arial");
  EXPECT_EQ(text.text(), "Text");
  EXPECT_EQ(text.size.value(), 30);
}

TEST(TextTest, RegisteredAsTypeIdThirtyEight) {
  OperatorRegistry registry;
  registerBitmapOperators(registry);
  const OperatorClass* c = registry.find(38);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->className, "Text");
  EXPECT_EQ(c->payloadShape, PayloadShape::Fields);
  // The object built by the factory has to report the same id it was looked up by.
  EXPECT_EQ(c->create()->typeId(), 38);
}

// ---- Extremes ----

TEST(TextTest, HugeSizeStaysWithinTheBitmap) {
  PatternBitmap input(64, 64, true);
  Text text;
  text.connectInput(&input);
  text.size.setValue(100000);  // 25000 points on 64 rows
  // Puts the origin at -2000 * 64 / 256 = -500 on both axes, so the line begins far outside the
  // picture while its glyphs are far larger than it.
  text.position.setValue(Int2{-2000, -2000});
  const PixelBuffer& out = computed(text);
  EXPECT_EQ(out.width, 64);
  // The pixels are not checked; what counts is that compute finishes, keeps the size and marks the
  // operator clean.
  EXPECT_FALSE(text.isDirty());
}

}  // namespace
}  // namespace halvik
