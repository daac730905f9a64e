// Crafted streams that used to hang or crash the player load and play: a ladder of diamonds
// (exponentially many dependency paths from a LocalTime to the camera reading it) and a chain
// of nearly 9,999 operators nested in one another (as deep as a graph can be). Each plays a
// few frames through the built player, on a camera whose roll follows the crafted graph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "graph/float_operators.h"
#include "graph/stream_document.h"
#include "graph/stream_reader.h"
#include "project/operator_catalog.h"
#include "render/composition.h"
#include "scene/camera.h"
#include "scene/mesh_generators.h"
#include "scene/scene_structure.h"
#include "support/case_name.h"
#include "tool_fixtures.h"

namespace halvik {
namespace {

int32_t addNode(StreamGraph& g, int32_t typeId, int32_t parent = 0) {
  const int32_t i = g.addNode(typeId, parent);
  g.node(i).payload = defaultPayload(operatorCatalog(), typeId);
  return i;
}

void connect(StreamGraph& g, int32_t target, int32_t source, uint32_t position) {
  ConnectionRecord c;
  c.target = target;
  c.source = source;
  c.position = position;
  g.connections.connections.push_back(c);
}

// A SceneToRender clip drawing a cube through a camera whose roll is linked to `follow`.
void addViewFollowing(StreamDocument& doc, int32_t follow) {
  StreamGraph& g = doc.main;
  const int32_t view = addNode(g, SceneToRender::kTypeId);
  const int32_t camera = addNode(g, Camera::kTypeId, view);
  for (PayloadItem& item : g.node(camera).payload) {
    if (std::string(item.name) != "roll") continue;
    item.value.mode = uint8_t(ValueMode::Linked);
    item.value.link = follow;
  }
  const int32_t leaf = addNode(g, MeshToScene::kTypeId, camera);
  addNode(g, Cube::kTypeId, leaf);
  ClipRecord clip;
  clip.operatorIndex = view;
  clip.startBits = bitsFromFloat(0.0f);
  clip.endBits = bitsFromFloat(10.0f);
  clip.localStartBits = bitsFromFloat(0.0f);
  clip.timeScaleBits = bitsFromFloat(1.0f);
  doc.tracks.push_back(TrackRecord{{clip}});
}

// Each rung: the operator below feeds two SwitchFloats, which join in a third; a LocalTime
// at the foot. 2^rungs paths lead from the foot to the top.
StreamDocument ladderOfDiamonds(int rungs) {
  StreamDocument doc;
  StreamGraph& g = doc.main;
  int32_t below = addNode(g, LocalTime::kTypeId);
  for (int i = 0; i < rungs; ++i) {
    const int32_t left = addNode(g, SwitchFloat::kTypeId);
    const int32_t right = addNode(g, SwitchFloat::kTypeId);
    const int32_t join = addNode(g, SwitchFloat::kTypeId);
    connect(g, left, below, 0);
    connect(g, right, below, 0);
    connect(g, join, left, 0);
    connect(g, join, right, 1);
    below = join;
  }
  addViewFollowing(doc, below);
  finishStreamLength(doc);
  return doc;
}

// SwitchFloats nested depth deep (each the only input of the one above) over a LocalTime.
StreamDocument deepChain(int depth) {
  StreamDocument doc;
  StreamGraph& g = doc.main;
  const int32_t top = addNode(g, SwitchFloat::kTypeId);
  int32_t parent = top;
  for (int i = 1; i < depth - 1; ++i) parent = addNode(g, SwitchFloat::kTypeId, parent);
  addNode(g, LocalTime::kTypeId, parent);
  addViewFollowing(doc, top);
  finishStreamLength(doc);
  return doc;
}

struct CraftedCase {
  const char* name;
  StreamDocument (*build)(int);
  int size;
};

const CraftedCase kCraftedCases[] = {
    {"LadderOf40Diamonds", ladderOfDiamonds, 40},
    // With the view's four operators, the largest graph a stream may hold.
    {"ChainOf9995", deepChain, kMaxGraphOperators - 4},
};

class CraftedStreams : public test::ScratchFolder,
                       public testing::WithParamInterface<CraftedCase> {};

TEST_P(CraftedStreams, LoadAndPlay) {
  const std::vector<uint8_t> bytes = writeStreamDocument(GetParam().build(GetParam().size));
  std::ofstream(path("crafted.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const test::ToolRun validated = test::runHalvikTool({"info", path("crafted.bin")});
  ASSERT_EQ(validated.exitCode, 0) << validated.err;
  std::string err;
  ASSERT_EQ(runPlayer({"--project", "crafted.bin", "--frames", "out", "--fps", "10", "--to", "1",
                       "--size", "32x24"},
                      err),
            0)
      << err;
  int frames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path("out"))) {
    frames += entry.path().extension() == ".png";
  }
  EXPECT_EQ(frames, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedStreams, testing::ValuesIn(kCraftedCases), test::CaseName());

}  // namespace
}  // namespace halvik
