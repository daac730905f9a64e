/*
 * Round-trips project annotations through their byte block and checks that damaged blocks are
 * rejected. A block ends in a footer, so findProjectAnnotations can locate one after unrelated
 * bytes and report its offset, while decodeProjectAnnotations accepts the exact block only. The
 * malformed cases spoil either the annotations before encoding or the bytes after it. The
 * remaining tests query tempo and parts directly, without encoding.
 */
#include "graph/project_annotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "graph/stream_reader.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// The parts touch at 16 and 32 seconds, which the partAt test needs for its border check. The
// third name has non-ASCII letters, so its byte length differs from its letter count.
ProjectAnnotations demoAnnotations() {
  ProjectAnnotations a;
  a.tempo = Tempo{120.0f, 4};
  a.parts = {{"Signal", 0.0f, 16.0f}, {"Lattice", 16.0f, 32.0f}, {"Grüße", 32.0f, 33.5f}};
  a.loadingLabels = {{1, "loadingScreen"}};
  a.mainLabels = {{1, "samples"}, {4, "quality"}, {17, "title.glow"}};
  return a;
}

// Floats are compared exactly, because encoding must not change a bit. A failed ASSERT leaves only
// this helper; the calling test carries on.
void expectEqual(const ProjectAnnotations& a, const ProjectAnnotations& b) {
  ASSERT_EQ(a.tempo.has_value(), b.tempo.has_value());
  if (a.tempo) {
    EXPECT_EQ(a.tempo->beatsPerMinute, b.tempo->beatsPerMinute);
    EXPECT_EQ(a.tempo->beatsPerBar, b.tempo->beatsPerBar);
  }
  ASSERT_EQ(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < a.parts.size(); ++i) {
    EXPECT_EQ(a.parts[i].name, b.parts[i].name);
    EXPECT_EQ(a.parts[i].start, b.parts[i].start);
    EXPECT_EQ(a.parts[i].end, b.parts[i].end);
  }
  EXPECT_EQ(a.loadingLabels, b.loadingLabels);
  EXPECT_EQ(a.mainLabels, b.mainLabels);
}

TEST(ProjectAnnotations, RoundTripsAfterOtherBytesAndReportsWhereItStarts) {
  const ProjectAnnotations original = demoAnnotations();
  std::vector<uint8_t> stream = {0xF8, 0x18, 0x07, 0x00, 1, 2, 3, 4, 5};
  const std::vector<uint8_t> block = encodeProjectAnnotations(original);
  stream.insert(stream.end(), block.begin(), block.end());

  size_t start = 0;
  const auto found = findProjectAnnotations(stream, &start);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(start, 9u);
  expectEqual(*found, original);

  // decode wants the block and nothing else.
  EXPECT_FALSE(decodeProjectAnnotations(stream).has_value());
  const auto decoded = decodeProjectAnnotations(block);
  ASSERT_TRUE(decoded.has_value());
  expectEqual(*decoded, original);
}

TEST(ProjectAnnotations, EmptyAnnotationsRoundTripWithoutATempo) {
  const ProjectAnnotations empty;
  const auto decoded = decodeProjectAnnotations(encodeProjectAnnotations(empty));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->empty());
}

TEST(ProjectAnnotations, TruncatedBlocksAreNotFound) {
  const std::vector<uint8_t> block = encodeProjectAnnotations(demoAnnotations());
  // Each cut drops cut + 1 bytes from the front or keeps cut bytes from the front, so neither
  // piece is ever the whole block, and both loops ends include an empty vector.
  for (size_t cut = 0; cut < block.size(); ++cut) {
    // Dropping bytes from the front leaves a footer that points before the start.
    std::vector<uint8_t> tail(block.begin() + std::ptrdiff_t(cut) + 1, block.end());
    EXPECT_FALSE(findProjectAnnotations(tail).has_value()) << "front cut " << cut;
    std::vector<uint8_t> head(block.begin(), block.begin() + std::ptrdiff_t(cut));
    EXPECT_FALSE(findProjectAnnotations(head).has_value()) << "end cut " << cut;
  }
}

struct MalformedCase {
  const char* name;
  std::function<void(ProjectAnnotations&)> edit;       // made before encoding
  std::function<void(std::vector<uint8_t>&)> corrupt;  // made after encoding
};

// Stores the word little-endian, so 1u << 30 becomes 00 00 00 40. There is no bounds check: at + 3
// must lie inside bytes.
void setWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(word >> (8 * i));
}

// The corrupting edits depend on the block layout: version at byte 0, tempo at 4, beats per bar at
// 8, the size word eight bytes from the end and the magic last. If the layout moves, these offsets
// must move too, or a case may pass for the wrong reason.
const MalformedCase kMalformed[] = {
    {"WrongMagic", nullptr, [](auto& b) { b.back() ^= 0x01; }},
    {"UnknownVersion", nullptr, [](auto& b) { setWord(b, 0, 2); }},
    {"SizeBeyondTheBytes", nullptr, [](auto& b) { setWord(b, b.size() - 8, 1u << 30); }},
    {"NegativeTempo", nullptr, [](auto& b) { setWord(b, 4, bitsFromFloat(-120.0f)); }},
    {"TempoWithoutBeatsPerBar", nullptr, [](auto& b) { setWord(b, 8, 0); }},
    {"NonFinitePartTime", [](auto& a) { a.parts[0].end = INFINITY; }, nullptr},
    {"LabelIndexZero",
     [](auto& a) {
       a.mainLabels = {{0, "zero"}};
     },
     nullptr},
    {"EmptyLabel",
     [](auto& a) {
       a.mainLabels = {{3, ""}};
     },
     nullptr},
};

class MalformedAnnotations : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAnnotations, AreNotFound) {
  ProjectAnnotations a = demoAnnotations();
  // A nullptr entry makes an empty std::function, which throws when called, hence both tests.
  if (GetParam().edit) GetParam().edit(a);
  std::vector<uint8_t> bytes = encodeProjectAnnotations(a);
  if (GetParam().corrupt) GetParam().corrupt(bytes);
  EXPECT_FALSE(findProjectAnnotations(bytes).has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedAnnotations, testing::ValuesIn(kMalformed),
                         test::CaseName());

// At 120 beats per minute a beat lasts 0.5 s and a bar of four 2 s. Bar 17 thus starts at 16 * 2 =
// 32 s, and beat 1.5 adds half a beat, 0.25 s.
TEST(Tempo, BarsAndBeatsCountFromOne) {
  const Tempo tempo{120.0f, 4};
  EXPECT_DOUBLE_EQ(tempo.secondsAt(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(17, 1), 32.0);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(17, 1.5), 32.25);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(2, 4), 3.5);
  EXPECT_DOUBLE_EQ(Tempo({90.0f, 3}).secondsPerBar(), 2.0);
}

// A part's end is exclusive: 16.0 belongs to Lattice, not Signal, and 33.5, the end of the last
// part, yields null.
TEST(ProjectAnnotations, PartAtTakesTheFirstCoveringPart) {
  const ProjectAnnotations a = demoAnnotations();
  ASSERT_NE(a.partAt(0.0), nullptr);
  EXPECT_EQ(a.partAt(0.0)->name, "Signal");
  EXPECT_EQ(a.partAt(16.0)->name, "Lattice");
  EXPECT_EQ(a.partAt(33.5), nullptr);
}

}  // namespace
}  // namespace halvik
