// Round trips of the text project format: stream -> text -> stream gives the same bytes,
// and text -> stream -> text -> stream is stable, over the all-classes fixture (every
// class, every value mode, every interpolator and mapping) and over stream oddities.
#include <gtest/gtest.h>

#include <cmath>

#include "graph/project_annotations.h"
#include "graph/stream_reader.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "project/stream_fixture.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// Decompiles bytes, compiles the text and checks the bytes come back; returns the text.
std::string expectRoundTrip(const std::vector<uint8_t>& bytes) {
  // Parse failures are reported with EXPECT because a function that returns a string cannot use
  // ASSERT. The early return keeps the null document from being dereferenced, and callers then go
  // on with an empty text.
  StreamParseResult parsed = parseStreamDocument(bytes, operatorCatalog());
  EXPECT_NE(parsed.document, nullptr) << parsed.error;
  if (parsed.document == nullptr) return {};
  const std::string text = decompileProject(*parsed.document, operatorCatalog());
  const CompiledProject compiled = compileProjectText(text, "round-trip.yaml", operatorCatalog());
  EXPECT_EQ(compiled.error, "");
  EXPECT_TRUE(compiled.bytes == bytes) << "the decompiled text compiles to other bytes:\n" << text;
  return text;
}

struct FixtureCase {
  const char* name;
  test::FixtureOptions options;
};

const FixtureCase kFixtures[] = {
    {"OneNodePerClass", {}},
    {"TwoNodesPerClass", {2, 2, true}},
    {"NoNegativeCounts", {1, 3, false}},
};

class FixtureRoundTrip : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureRoundTrip, StreamTextStreamGivesTheSameBytes) {
  const std::vector<uint8_t> bytes =
      test::buildFixtureStream(operatorCatalog(), GetParam().options);
  const std::string text = expectRoundTrip(bytes);
  // Text -> stream -> text -> stream is stable.
  const CompiledProject once = compileProjectText(text, "a.yaml", operatorCatalog());
  ASSERT_NE(once.document, nullptr) << once.error;
  const std::string again = decompileProject(*once.document, operatorCatalog());
  EXPECT_EQ(again, text);
}

// Guards the fixture itself: the round trip above proves something about a class, mode or curve
// kind only if the fixture holds it. Only the main graph's nodes are counted.
TEST_P(FixtureRoundTrip, UsesEveryClassEveryModeAndEveryCurveKind) {
  const StreamDocument doc = test::buildFixtureDocument(operatorCatalog(), GetParam().options);
  std::set<int32_t> classes;
  std::set<int> modes, interpolators, mappings;
  for (const StreamNode& node : doc.main.nodes) {
    classes.insert(node.typeId);
    for (const PayloadItem& item : node.payload) {
      if (item.kind != PayloadItem::Kind::Value) continue;
      // Modes of 3 and above fall into one bucket, so a 3 and a 255 both count as 3. The curve
      // kinds below are not folded, so one outside the expected range fails the comparison.
      modes.insert(std::min<int>(item.value.mode, 3));
      for (const AnimationRecord& curve : item.value.curves) {
        interpolators.insert(int(curve.interpolator));
        // The mappings before and after a curve share one set: a kind counts as covered when it
        // appears on either side.
        mappings.insert(int(curve.before));
        mappings.insert(int(curve.after));
      }
    }
  }
  // This check runs one way, from catalogue to fixture. The set comparisons after it run both
  // ways, so they also fail on a value nobody expected.
  for (const OperatorClass& c : operatorCatalog().classes()) {
    EXPECT_TRUE(classes.count(c.typeId)) << c.className;
  }
  EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(interpolators, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(mappings, (std::set<int>{0, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRoundTrip, testing::ValuesIn(kFixtures),
                         test::CaseName());

// ---- Oddities ----

constexpr int32_t kFloat = 4;

// Builds one float operator per word, in order. The words are raw IEEE 754 bits, not floats, so
// the sign of zero and the payload of a NaN reach the stream unchanged. Node numbers start at 1:
// the first word lands in node(1).
StreamDocument floatDocument(std::vector<uint32_t> bits) {
  StreamDocument doc;
  for (uint32_t b : bits) {
    const int32_t i = doc.main.addNode(kFloat);
    // The payload has to be filled from the catalogue before payload[0] can be indexed.
    doc.main.node(i).payload = defaultPayload(operatorCatalog(), kFloat);
    doc.main.node(i).payload[0].value.constant[0] = b;
  }
  finishStreamLength(doc);
  return doc;
}

// The explicit string_view makes this a lookup by class name rather than by type id. Callers
// assert that the result is not null before they use it.
const OperatorClass* findClass(const char* name) {
  return operatorCatalog().find(std::string_view(name));
}

struct OddityCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(StreamDocument& doc);
  // Searched for as a substring, so it may span several lines or start in the middle of one. When
  // null, only the bytes are checked.
  const char* inText = nullptr;  // a line the decompiled text holds
};

const OddityCase kOddities[] = {
    {"SpecialFloats",
     [](StreamDocument& doc) {
       // In order: negative zero, both infinities, three NaNs with different bits, the smallest
       // denormal, the float nearest 4/3, and 3.1415. The finite values come back only if the text
       // has enough digits; the NaNs only if it keeps their exact bits.
       doc = floatDocument({0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7FC00001u,
                            0xFFFFFFFFu, 0x00000001u, 0x3FAAAAABu, bitsFromFloat(3.1415f)});
     }},
    {"UnknownModesAndLinksToNothing",
     [](StreamDocument& doc) {
       doc = floatDocument({0});
       doc.main.node(1).payload[0].value.mode = 255;
       const int32_t i = doc.main.addNode(kFloat);
       doc.main.node(i).payload = defaultPayload(operatorCatalog(), kFloat);
       doc.main.node(i).payload[0].value.mode = 2;
       // Nodes are numbered from 1, so -1 names no node and the text cannot express this link
       // through a label.
       doc.main.node(i).payload[0].value.link = -1;
     }},
    {"CurvesWithOddKindsAndCounts",
     [](StreamDocument& doc) {
       doc = floatDocument({0});
       ValueRecord& v = doc.main.node(1).payload[0].value;
       v.mode = 1;
       AnimationRecord curve;
       // These kinds lie outside the ranges the fixture covers (0 to 2 for interpolators, 0 to 3
       // for mappings), so the text has to carry them as numbers.
       curve.interpolator = 7;
       curve.before = 9;
       curve.after = 0xFFFFFFFFu;
       // The curve has no keys, so -12 cannot be worked out from the list; the text must state the
       // count word itself.
       curve.keyCountWord = -12;
       v.curves = {curve};
     }},
    {"KeysWithTensionContinuityBias",
     [](StreamDocument& doc) {
       doc = floatDocument({0});
       ValueRecord& v = doc.main.node(1).payload[0].value;
       v.mode = 1;
       AnimationRecord curve;
       curve.interpolator = 1;
       // Each key is five words of float bits. The 0x80000000 is negative zero, which differs from
       // the zeros beside it only in its sign bit and would be lost if it were treated as a plain
       // zero.
       curve.keys = {{0, bitsFromFloat(1), 0x80000000u, 0, 0},
                     {bitsFromFloat(2), bitsFromFloat(-1), bitsFromFloat(0.5f),
                      bitsFromFloat(-0.25f), bitsFromFloat(1e-30f)}};
       v.curves = {curve};
     }},
    {"StoredWordsOfEmptyBlocks",
     [](StreamDocument& doc) {
       // The counts of empty blocks would be rebuilt as zero if the text left these words out.
       // Each word gets a different value, so two that were swapped would also change the bytes.
       doc.loading.rootCountWord = -1;
       doc.loading.connections.countWord = -2;
       doc.main.rootCountWord = -3;
       doc.main.connections.countWord = -4;
       doc.trackEndWord = -5;
       doc.settings.countWord = -6;
       finishStreamLength(doc);
     }},
    {"OddStreamLengthAndTrailingBytes",
     [](StreamDocument& doc) {
       // finishStreamLength is not called here, since the point is that a length of 7 reaches the
       // writer and comes back.
       doc.streamLength = 7;
       doc.trailing = {0, 1, 0xFE, 0xFF};
     }},
    // Annotation blocks: the ones the text can say are written as tempo, parts and labels;
    // the others stay trailing bytes.
    {"Annotations",
     [](StreamDocument& doc) {
       // Three operators but only one label, on the second, so the text must also cope with
       // operators that have none.
       doc = floatDocument({0, 0, 0});
       ProjectAnnotations a;
       a.tempo = Tempo{133.5f, 7};
       // The bytes C2 85 are UTF-8 for the control character U+0085. The expected line escapes it
       // by code point, as \x85, while the printable Ü and ï stay as they are. The parts do not
       // overlap: the first ends at 1.5, the second starts at 2.
       a.parts = {{"Ünïcode \"quoted\"\x01\xc2\x85", 0.0f, 1.5f}, {"Two", 2.0f, 1e30f}};
       a.mainLabels = {{2, "second"}};
       doc.trailing = encodeProjectAnnotations(a);
       finishStreamLength(doc);
     },
     "  - {name: \"Ünïcode \\\"quoted\\\"\\x01\\x85\", start: 0, end: 1.5}\n"},
    {"AnnotationsWithLabelsOnly",
     [](StreamDocument& doc) {
       doc = floatDocument({0});
       doc.trailing = encodeProjectAnnotations({{}, {}, {}, {{1, "only"}}});
       finishStreamLength(doc);
     }},
    {"AnnotationsWithLabelsTheTextRefuses",
     [](StreamDocument& doc) {
       doc = floatDocument({0, 0});
       // One label has a space, which the text refuses, and the other is acceptable. The bytes
       // match only if both survive.
       doc.trailing = encodeProjectAnnotations({Tempo{}, {}, {}, {{1, "a b"}, {2, "ok"}}});
       finishStreamLength(doc);
     }},
    {"AnnotationsWithALabelTwice",
     [](StreamDocument& doc) {
       doc = floatDocument({0, 0});
       // The text refers to operators by label, so one label on nodes 1 and 2 would be ambiguous
       // there.
       doc.trailing = encodeProjectAnnotations({Tempo{}, {}, {}, {{1, "same"}, {2, "same"}}});
       finishStreamLength(doc);
     }},
    {"AnnotationsWithALabelBeyondTheGraph",
     [](StreamDocument& doc) {
       doc = floatDocument({0});
       // Node 5 does not exist in a graph of one operator, so the text has no operator to write
       // this label on.
       doc.trailing = encodeProjectAnnotations({Tempo{}, {}, {}, {{5, "far"}}});
       finishStreamLength(doc);
     }},
    {"AnnotationsWithOverlappingParts",
     [](StreamDocument& doc) {
       doc.trailing =
           encodeProjectAnnotations({{}, {{"A", 0.0f, 2.0f}, {"B", 1.0f, 3.0f}}, {}, {}});
       finishStreamLength(doc);
     }},
    {"AnnotationsWithAPartNameThatIsNotUtf8",
     [](StreamDocument& doc) {
       // C0 80 is an overlong encoding of the zero character, which UTF-8 forbids.
       doc.trailing = encodeProjectAnnotations({{}, {{"\xc0\x80", 0.0f, 2.0f}}, {}, {}});
       finishStreamLength(doc);
     }},
    {"AnnotationsAfterOtherBytes",
     [](StreamDocument& doc) {
       // The single byte in front means the block no longer begins where the trailing bytes begin.
       doc.trailing = {0x00};
       const std::vector<uint8_t> block = encodeProjectAnnotations({Tempo{}, {}, {}, {}});
       doc.trailing.insert(doc.trailing.end(), block.begin(), block.end());
       finishStreamLength(doc);
     }},
    {"AnnotationsWithAnOddStreamLength",
     [](StreamDocument& doc) {
       doc.trailing = encodeProjectAnnotations({Tempo{}, {}, {}, {}});
       // Set last and left unfinished, so a block the text could otherwise express meets a length
       // that does not fit the stream.
       doc.streamLength = 3;
     }},
    {"NegativeChildCount",
     [](StreamDocument& doc) {
       doc = floatDocument({0});
       doc.main.node(1).childCountWord = -9;
       finishStreamLength(doc);
     }},
    {"ShaderSourcesOfManyLines",
     [](StreamDocument& doc) {
       const OperatorClass* shader = findClass("fxShader");
       // ASSERT leaves only this lambda, not the test: the failure is recorded, and the round trip
       // still runs on the document as it stands.
       ASSERT_NE(shader, nullptr);
       // A block keeps each of these as written; what a block cannot hold is quoted.
       for (const char* source :
            {"void main() {\n  fragColor = vec4(uv, 0.0, 1.0);\n}\n", "a\n\n  b\n\n\n",
             "no newline\nat the end", "trailing spaces  \n\tand a tab\n",
             " starts with a space\nx\n", "x\n   \ny\n", "# not a comment\n  - [not, a, list]\n"}) {
         // Each source gets its own node in one document. They vary what indentation-based text
         // easily loses: blank lines at the end, a missing last newline, trailing or leading
         // spaces, a line of spaces only, and lines that look like comments or lists.
         const int32_t i = doc.main.addNode(shader->typeId);
         doc.main.node(i).payload = defaultPayload(operatorCatalog(), shader->typeId);
         doc.main.node(i).payload[0].text = source;
       }
       finishStreamLength(doc);
     },
     "source: |\n        void main() {\n          fragColor = vec4(uv, 0.0, 1.0);\n"},
    {"EveryStringByte",
     [](StreamDocument& doc) {
       const OperatorClass* text = findClass("Text");
       ASSERT_NE(text, nullptr);
       const int32_t i = doc.main.addNode(text->typeId);
       doc.main.node(i).payload = defaultPayload(operatorCatalog(), text->typeId);
       std::string all;
       // Covers bytes 1 to 255; zero is left out. The counter is an int because an unsigned char
       // could never reach 256 to end the loop. Windows-1252 assigns no character to a few of
       // these bytes, such as 0x81, so they need an escape in the text.
       for (int b = 1; b < 256; ++b) all += char(b);
       for (PayloadItem& item : doc.main.node(i).payload) {
         if (item.kind == PayloadItem::Kind::String) item.text = all;
       }
       finishStreamLength(doc);
     }},
};

class OddityRoundTrip : public testing::TestWithParam<OddityCase> {};

TEST_P(OddityRoundTrip, StreamTextStreamGivesTheSameBytes) {
  StreamDocument doc;
  // Cases start from an empty document whose length is already filled in. Nothing is recomputed
  // after the change, so whatever length a case leaves is what gets written.
  finishStreamLength(doc);
  GetParam().change(doc);
  const std::string text = expectRoundTrip(writeStreamDocument(doc));
  if (GetParam().inText != nullptr) {
    EXPECT_NE(text.find(GetParam().inText), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Oddities, OddityRoundTrip, testing::ValuesIn(kOddities), test::CaseName());

// ---- Hand-written text ----

TEST(ProjectText, HandWrittenProjectCompilesToTheDocumentItDescribes) {
  // Exercises the short forms an author would write: labels as link targets, curves without a
  // stated mode, named interpolators and mappings, and a numeric mode.
  const char* text = R"(
loading:
  - FloatOperator: {value: .inf}
main:
  - FloatOperator: {label: amount, value: 0.25}
  - Gradient:
      label: sky
      mode: 2
      start: [1, -2]
      endColour: [10, 20, 30, 40]
      startColour: {curves: [{step: [[0, 1]]}, {linear: [[0, 2], [1, 3]]}, {spline: [[0, 4]], before: oscillate}, {step: [[0, 5]]}]}
  - Sinus: {label: wave, frequency: {link: amount}, amplitude: {mode: 4}}
connections: [{target: wave, source: amount, position: 0}]
tracks:
  - [{operator: sky, start: 1, end: 2.5, localStart: 0.5, timeScale: 2}]
)";
  const CompiledProject compiled = compileProjectText(text, "hand.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  const StreamDocument& doc = *compiled.document;
  ASSERT_EQ(doc.main.nodes.size(), 3u);
  // Labels map to node numbers, which count from 1 in file order: amount is 1, sky 2 and wave 3.
  // The loading graph has its own numbering, so its only operator is node 1 as well.
  EXPECT_EQ(compiled.mainLabels.at("sky"), 2);
  EXPECT_EQ(doc.loading.node(1).payload[0].value.constant[0], 0x7F800000u);
  const auto& gradient = doc.main.node(2).payload;
  ASSERT_FALSE(gradient.empty());
  const PayloadItem* start = nullptr;
  const PayloadItem* startColour = nullptr;
  // Items are looked up by name, so the test does not depend on their order in the class. The
  // pointers refer into compiled.document, which stays alive to the end of the test.
  for (const PayloadItem& item : gradient) {
    if (std::string(item.name) == "start") start = &item;
    if (std::string(item.name) == "startColour") startColour = &item;
  }
  ASSERT_NE(start, nullptr);
  // This input holds integers, so -2 is stored as 0xFFFFFFFE and not as the bits of the float -2.
  EXPECT_EQ(start->value.constant[1], uint32_t(-2));
  ASSERT_NE(startColour, nullptr);
  // The text gives curves but no mode, and the compiler derives mode 1 from that.
  ASSERT_EQ(startColour->value.mode, 1);
  ASSERT_EQ(startColour->value.curves.size(), 4u);
  // The name step is stored as interpolator 2, and oscillate, on the third curve, as mapping 3.
  EXPECT_EQ(startColour->value.curves[0].interpolator, 2u);
  EXPECT_EQ(startColour->value.curves[2].before, 3u);
  for (const PayloadItem& item : doc.main.node(3).payload) {
    if (std::string(item.name) == "frequency") {
      EXPECT_EQ(item.value.link, 1);
    }
    if (std::string(item.name) == "amplitude") {
      // A mode written as a number is kept as given, even past the range 0 to 3.
      EXPECT_EQ(item.value.mode, 4);
    }
  }
  ASSERT_EQ(doc.main.connections.connections.size(), 1u);
  EXPECT_EQ(doc.main.connections.connections[0].target, 3);
  ASSERT_EQ(doc.tracks.size(), 1u);
  EXPECT_EQ(doc.tracks[0].clips[0].timeScaleBits, bitsFromFloat(2.0f));
  // Compiling fills in the length, which counts the whole stream.
  EXPECT_EQ(doc.streamLength, compiled.bytes.size());
  // Compile -> decompile -> compile is stable.
  const std::string text2 = decompileProject(doc, operatorCatalog());
  const CompiledProject again = compileProjectText(text2, "again.yaml", operatorCatalog());
  ASSERT_NE(again.document, nullptr) << again.error << "\n" << text2;
  EXPECT_TRUE(again.bytes == compiled.bytes);
}

TEST(ProjectText, StringsAreUtf8InTheTextAndWindows1252InTheStream) {
  const OperatorClass* textClass = findClass("Text");
  ASSERT_NE(textClass, nullptr);
  // Three ways into one stored byte each: é is two bytes of UTF-8 and becomes E9, the euro sign is
  // three and becomes 80, and the escape \x81, read by the project parser and not by C++, gives 81
  // directly.
  const CompiledProject compiled = compileProjectText(
      "main:\n  - Text: {text: \"Caf\xC3\xA9 \xE2\x82\xAC\\x81\"}\n", "t.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;
  std::string stored;
  for (const PayloadItem& item : compiled.document->main.node(1).payload) {
    if (std::string(item.name) == "text") stored = item.text;
  }
  EXPECT_EQ(stored, "Caf\xE9 \x80\x81");
}

}  // namespace
}  // namespace halvik
