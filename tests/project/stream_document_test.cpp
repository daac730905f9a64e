// The all-classes fixture: it holds every class of the catalogue and every value mode, loads
// with the ProjectLoader to its exact end, and parses and writes back to the same bytes.
#include "graph/stream_document.h"

#include <gtest/gtest.h>

#include <set>

#include "graph/project_loader.h"
#include "graph/timeline.h"
#include "project/operator_catalog.h"
#include "project/project_text.h"
#include "project/stream_fixture.h"
#include "scene/simulation_types.h"
#include "support/case_name.h"

namespace halvik {
namespace {

class AllClassesTest : public testing::Test {
 protected:
  const std::vector<uint8_t> stream = test::buildFixtureStream(operatorCatalog());
};

TEST_F(AllClassesTest, CoversEveryClassEveryValueModeInterpolatorAndMapper) {
  auto parsed = parseStreamDocument(stream, operatorCatalog());
  ASSERT_NE(parsed.document, nullptr) << parsed.error;
  std::set<int32_t> types;
  std::set<int> modes, interpolators, mappers;
  bool negativeKeyCount = false;
  for (const StreamNode& node : parsed.document->main.nodes) {
    types.insert(node.typeId);
    for (const PayloadItem& item : node.payload) {
      if (item.kind != PayloadItem::Kind::Value) continue;
      modes.insert(std::min<int>(item.value.mode, 3));
      for (const AnimationRecord& curve : item.value.curves) {
        interpolators.insert(int(curve.interpolator));
        mappers.insert(int(curve.before));
        mappers.insert(int(curve.after));
        negativeKeyCount = negativeKeyCount || curve.keyCountWord < 0;
      }
    }
  }
  for (const OperatorClass& c : operatorCatalog().classes()) {
    EXPECT_TRUE(types.count(c.typeId)) << c.className;
  }
  EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(interpolators, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(mappers, (std::set<int>{0, 1, 2, 3}));
  EXPECT_TRUE(negativeKeyCount);
  EXPECT_GE(parsed.document->tracks.size(), 2u);
  EXPECT_EQ(parsed.document->settings.indices.size(), 5u);
}

// A class's type id comes from the description its constructor binds: every class of the
// catalogue binds its own, so the id an operator gives is the one its stream record has.
TEST(OperatorCatalogTest, EveryClassGivesItsOwnTypeId) {
  for (const OperatorClass& c : operatorCatalog().classes()) {
    ASSERT_TRUE(c.create) << c.className;
    const std::unique_ptr<Operator> op = c.create();
    EXPECT_EQ(op->typeId(), c.typeId) << c.className;
  }
}

TEST_F(AllClassesTest, LoadsToItsExactEnd) {
  ProjectLoader loader(stream, {}, operatorCatalog());
  loader.setStrict(true);
  loader.setPrecompute(false);
  ASSERT_TRUE(loader.open()) << loader.error();
  ASSERT_TRUE(loader.load()) << loader.error();
  EXPECT_EQ(loader.cursor(), stream.size());
  EXPECT_EQ(size_t(loader.streamLength()), stream.size());
  Project project = loader.takeProject();
  EXPECT_NE(project.loadingOperator, nullptr);
  EXPECT_EQ(project.loadingReceivers.count(), 2);  // the curve's time source, the LocalTime
  EXPECT_GT(project.timeline().tracks.count(), 0);
  project.release();
  EXPECT_EQ(project.timeline().tracks.count(), 0);
}

TEST_F(AllClassesTest, ParsesAndWritesBackToTheSameBytes) {
  auto parsed = parseStreamDocument(stream, operatorCatalog(), true);
  ASSERT_NE(parsed.document, nullptr) << parsed.error;
  EXPECT_EQ(writeStreamDocument(*parsed.document), stream);
}

TEST_F(AllClassesTest, TrailingBytesAreKept) {
  std::vector<uint8_t> longer = stream;
  longer.insert(longer.end(), {1, 2, 3});
  auto parsed = parseStreamDocument(longer, operatorCatalog());
  ASSERT_NE(parsed.document, nullptr) << parsed.error;
  EXPECT_EQ(parsed.document->trailing.size(), 3u);
  EXPECT_EQ(writeStreamDocument(*parsed.document), longer);
}

TEST_F(AllClassesTest, ParserAndLoaderReportTheSameStructuralErrors) {
  // A connection whose position is beyond the target's inputs, written through the document.
  auto parsed = parseStreamDocument(stream, operatorCatalog());
  ASSERT_NE(parsed.document, nullptr);
  parsed.document->main.connections.connections[0].position = 50;
  const auto broken = writeStreamDocument(*parsed.document);
  auto reparsed = parseStreamDocument(broken, operatorCatalog());
  ProjectLoader loader(broken, {}, operatorCatalog());
  loader.setPrecompute(false);
  EXPECT_FALSE(loader.load());
  EXPECT_EQ(reparsed.document, nullptr);
  EXPECT_EQ(reparsed.error, loader.error());
  EXPECT_NE(loader.error().find("connection position 50 is beyond"), std::string::npos);
}

// Files given by users may not ask for more particles than kMaxParticles (a 543-byte file
// asking for two billion aborted the player): the strict loader and parser reject such a count
// with the same message, naming it; the embedded stream (not strict) still loads.
struct ParticleLimitCase {
  const char* name;
  int64_t count;
  bool strictAccepts;
};
const ParticleLimitCase kParticleLimitCases[] = {
    {"AtTheLimit", kMaxParticles, true},
    {"JustAbove", int64_t(kMaxParticles) + 1, false},
    {"TwoBillion", 2000000000, false},
};

class ParticleLimitTest : public testing::TestWithParam<ParticleLimitCase> {};

TEST_P(ParticleLimitTest, StrictReadersRejectCountsAboveTheLimit) {
  const std::string text =
      "main:\n  - Instancer:\n      inputs:\n        - MeshToScene: "
      "{inputs: [Cube]}\n        - PointEmitter: {maxParticles: " +
      std::to_string(GetParam().count) + "}\n";
  const CompiledProject compiled = compileProjectText(text, "particles.yaml", operatorCatalog());
  ASSERT_NE(compiled.document, nullptr) << compiled.error;

  auto strict = parseStreamDocument(compiled.bytes, operatorCatalog(), true);
  ProjectLoader loader(compiled.bytes, {}, operatorCatalog());
  loader.setStrict(true);
  loader.setPrecompute(false);
  const bool loaded = loader.load();
  EXPECT_EQ(loaded, GetParam().strictAccepts) << loader.error();
  EXPECT_EQ(strict.document != nullptr, GetParam().strictAccepts) << strict.error;
  if (!GetParam().strictAccepts) {
    EXPECT_EQ(strict.error, loader.error());
    EXPECT_NE(loader.error().find("'maxParticles' is " + std::to_string(GetParam().count) +
                                  ", more than the " + std::to_string(kMaxParticles)),
              std::string::npos)
        << loader.error();
  }
  EXPECT_NE(parseStreamDocument(compiled.bytes, operatorCatalog(), false).document, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleLimitTest, testing::ValuesIn(kParticleLimitCases),
                         test::CaseName());

}  // namespace
}  // namespace halvik
