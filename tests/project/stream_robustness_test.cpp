// Malformed streams: every truncation of the fixture and thousands of seeded random byte
// changes give an error or a valid load, never a crash, in both the loader and the document
// parser; the two agree on which streams are valid, a valid one writes back to its bytes,
// and a failed load leaves the timeline empty. The fixture holds every class of the
// catalogue (bitmap operators allocate no pixels until they are computed).
#include <gtest/gtest.h>

#include <random>

#include "graph/project_loader.h"
#include "graph/stream_document.h"
#include "graph/timeline.h"
#include "project/operator_catalog.h"
#include "project/stream_fixture.h"

namespace halvik {
namespace {

// Whether the last failed load left anything behind (operators, tracks, clocks).
bool failedLoadLeftSomething = false;

// Loads strictly without precomputing; returns whether the load succeeded.
bool loads(std::span<const uint8_t> bytes, const OperatorRegistry& registry,
           std::string* error = nullptr) {
  ProjectLoader loader(bytes, {}, registry);
  loader.setStrict(true);
  loader.setPrecompute(false);
  const bool ok = loader.open() && loader.load();
  if (error != nullptr) *error = loader.error();
  if (!ok) {
    const Project left = loader.takeProject();
    failedLoadLeftSomething = !left.operators.empty() || left.timeline().tracks.count() > 0 ||
                              left.timeline().timeReceivers.count() > 0 ||
                              left.loadingReceivers.count() > 0;
  }
  return ok;
}

// Stored scenes of one grid cell keep the streams short; the cuts still pass through every
// field of the scene record.
const test::FixtureOptions kSmall{1, 1, true};

bool timelineIsEmpty() {
  return !failedLoadLeftSomething;
}

class StreamRobustnessTest : public testing::Test {
 protected:
  void SetUp() override { failedLoadLeftSomething = false; }
};

TEST_F(StreamRobustnessTest, ParserRejectsEveryTruncation) {
  const auto stream = test::buildFixtureStream(operatorCatalog(), kSmall);
  StreamParser parser(operatorCatalog());
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    auto parsed = parser.parse(std::span(stream).first(cut), true);
    ASSERT_EQ(parsed.document, nullptr) << "cut at " << cut;
    ASSERT_FALSE(parsed.error.empty());
  }
}

TEST_F(StreamRobustnessTest, LoaderRejectsEveryTruncation) {
  const auto stream = test::buildFixtureStream(operatorCatalog(), kSmall);
  StreamParser parser(operatorCatalog());
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    std::string loadError;
    ASSERT_FALSE(loads(std::span(stream).first(cut), operatorCatalog(), &loadError)) << cut;
    ASSERT_TRUE(timelineIsEmpty()) << "cut at " << cut;
    // Both stop at the same byte.
    auto parsed = parser.parse(std::span(stream).first(cut), true);
    ASSERT_EQ(loadError.substr(0, loadError.find(':')),
              parsed.error.substr(0, parsed.error.find(':')))
        << loadError << " / " << parsed.error;
  }
}

TEST_F(StreamRobustnessTest, LoaderRejectsTruncationsThroughEveryClass) {
  const auto stream = test::buildFixtureStream(operatorCatalog());
  auto parsed = parseStreamDocument(stream, operatorCatalog());
  ASSERT_NE(parsed.document, nullptr);
  // Cuts inside the records of the bitmap classes, and a spread over the whole stream.
  std::vector<size_t> cuts;
  const auto& nodes = parsed.document->main.nodes;
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    if (operatorCatalog().find(nodes[i].typeId)->family != OperatorFamily::Bitmap) continue;
    for (size_t at = nodes[i].offset; at < nodes[i + 1].offset; at += 16) cuts.push_back(at);
  }
  for (size_t k = 1; k <= 8; ++k) cuts.push_back(stream.size() * k / 9);
  for (size_t cut : cuts) {
    ASSERT_FALSE(loads(std::span(stream).first(cut), operatorCatalog())) << cut;
    ASSERT_TRUE(timelineIsEmpty()) << "cut at " << cut;
  }
}

// Changes 1 to 4 random bytes of the stream per iteration.
std::vector<uint8_t> mutate(const std::vector<uint8_t>& stream, std::mt19937& random) {
  std::vector<uint8_t> bytes = stream;
  const int changes = 1 + int(random() % 4);
  for (int k = 0; k < changes; ++k) {
    const size_t at = random() % bytes.size();
    switch (random() % 3) {
      case 0:
        bytes[at] ^= uint8_t(1u << (random() % 8));
        break;
      case 1:
        bytes[at] = uint8_t(random());
        break;
      default:
        bytes[at] = random() % 2 == 0 ? 0x00 : 0xFF;
        break;
    }
  }
  return bytes;
}

TEST_F(StreamRobustnessTest, RandomChangesLoadOrFailAlike) {
  const auto stream = test::buildFixtureStream(operatorCatalog(), kSmall);
  StreamParser parser(operatorCatalog());
  std::mt19937 random(20240611);
  int valid = 0;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    const auto bytes = mutate(stream, random);
    std::string loadError;
    const bool loaded = loads(bytes, operatorCatalog(), &loadError);
    ASSERT_TRUE(timelineIsEmpty()) << "iteration " << iteration;
    auto parsed = parser.parse(bytes, true);
    ASSERT_EQ(loaded, parsed.document != nullptr)
        << "iteration " << iteration << ": loader '" << loadError << "', parser '" << parsed.error
        << "'";
    if (parsed.document != nullptr) {
      ++valid;
      ASSERT_EQ(writeStreamDocument(*parsed.document), bytes) << "iteration " << iteration;
    }
  }
  // Changes of constants and curve keys keep a stream valid.
  EXPECT_GT(valid, 50);
}

TEST_F(StreamRobustnessTest, RandomChangesOfTheFullFixtureParseOrFail) {
  const auto stream = test::buildFixtureStream(operatorCatalog());
  StreamParser parser(operatorCatalog());
  std::mt19937 random(7);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    const auto bytes = mutate(stream, random);
    auto parsed = parser.parse(bytes, true);
    if (parsed.document != nullptr) {
      ASSERT_EQ(writeStreamDocument(*parsed.document), bytes) << "iteration " << iteration;
    } else {
      ASSERT_FALSE(parsed.error.empty());
    }
  }
}

}  // namespace
}  // namespace halvik
