// ProjectLoader: the reading steps, the progress calls, the timeline interplay and the
// errors of malformed streams.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "graph/animation.h"
#include "graph/float_operators.h"
#include "graph/operator_registry.h"
#include "graph/project_annotations.h"
#include "graph/project_loader.h"
#include "graph/stream_reader.h"
#include "graph/timeline.h"
#include "graph/value_operators.h"
#include "support/case_name.h"

namespace halvik {
namespace {

// The type ids as they stand in the streams. The Probe's must differ from those of the graph
// operators, because both are added to one registry, which refuses a taken id.
constexpr int32_t kFloat = 4, kFloat2Adapter = 5, kLocalTime = 9, kSwitchFloat = 10;
constexpr int32_t kSinus = 46, kProbe = 900;

// A class with one parameter of every composite shape the tests need.
class Probe : public Operator {
 public:
  static constexpr int32_t kTypeId = kProbe;
  static constexpr const char* kClassName = "Probe";
  Probe() { bindClass(*this); }
  int32_t typeId() const override { return kTypeId; }
  Vector3FloatOperator position;
  Vector2FloatOperator size;
  // The order is that of the records in a stream: position first, then size. The names come back
  // in the error messages, as in "value 'position' of operator 2 (Probe)".
  static constexpr Field<Probe> kPayload[] = {{&Probe::position, "position", {0, 0, 0}},
                                              {&Probe::size, "size", {1, 1}}};
};

// Built on first use and shared by the tests. It is const, so no test can add a class that another
// one would then see.
const OperatorRegistry& registry() {
  static const OperatorRegistry r = [] {
    OperatorRegistry reg;
    registerGraphOperators(reg);
    reg.add<Probe>();
    return reg;
  }();
  return r;
}

// Writes streams by hand, word by word, so each test shows its bytes.
class Stream {
 public:
  // The comma drops the writer's result and returns the stream, so the order of a call chain is
  // the order of the bytes.
  Stream& u8(uint8_t v) { return w_.writeU8(v), *this; }
  Stream& i32(int32_t v) { return w_.writeI32(v), *this; }
  Stream& f32(float v) { return w_.writeF32(v), *this; }
  Stream& magic() { return i32(int32_t(ProjectLoader::kMagic)); }
  // An empty loading section: no roots, no connections.
  Stream& emptyLoading() { return magic().i32(0).i32(0); }
  // The stream length word, patched by bytes().
  Stream& length() {
    // The word holds the size of the whole stream, which is known only at the end. Its place is
    // remembered and a zero written for now; after emptyLoading() that place is offset 12.
    lengthAt_ = w_.size();
    return i32(0);
  }
  // Mode 0 and the value, five bytes. Like link(), this is a value record and not a node.
  Stream& constFloat(float v) { return u8(0).f32(v); }
  // Mode 2 and the index of an operator in the same graph, counted from 1.
  Stream& link(int32_t index) { return u8(2).i32(index); }
  // A FloatOperator node with a constant value and childCount children to follow.
  Stream& floatNode(float v, int32_t children = 0) {
    // 13 bytes: four for the type id, five for the value record, four for the child count. The
    // children, if any, have to be written directly after it.
    return i32(kFloat).constFloat(v).i32(children);
  }
  // An animation record: linear, hold, hold, keys (time, value) with tcb 0.
  Stream& curve(std::vector<std::pair<float, float>> keys) {
    // The mode byte 1 is left to the caller, because a vector has one such byte for its three
    // curves. The record takes 16 bytes and 20 more for each key.
    i32(0).i32(0).i32(0).i32(int32_t(keys.size()));
    for (auto [t, v] : keys) f32(t).f32(v).f32(0).f32(0).f32(0);
    return *this;
  }
  // An empty track block and settings block.
  Stream& noTracksNoSettings() { return i32(0).i32(0); }
  // Works on a copy, so the writer still holds the zero as placeholder and the stream could be
  // extended afterwards.
  std::vector<uint8_t> bytes() {
    std::vector<uint8_t> b = w_.bytes();
    // SIZE_MAX means that length() was not called: the stream ends before that word or has one
    // written by hand.
    if (lengthAt_ != SIZE_MAX) {
      const uint32_t n = uint32_t(b.size());
      // Low byte first: a size of 300 becomes 44, 1, 0, 0.
      for (int i = 0; i < 4; ++i) b[lengthAt_ + size_t(i)] = uint8_t(n >> (8 * i));
    }
    return b;
  }

 private:
  StreamWriter w_;
  size_t lengthAt_ = SIZE_MAX;
};

// What the loader reported at one call of the sink.
struct ProgressCall {
  float progress;
  size_t cursor;
};

// Keeps the progress calls in order. Nothing clears the lists, so a second load in the same test
// would add to them.
class Recorder : public ProgressSink {
 public:
  void drawProgress(const ProjectLoader& loader) override {
    // Copied at once, since the loader moves on after the call returns.
    calls.push_back({loader.progress(), loader.cursor()});
    hadLoadingOperator.push_back(loader.loadingOperator() != nullptr);
  }
  std::vector<ProgressCall> calls;
  // Runs parallel to calls: the same index is the same moment.
  std::vector<bool> hadLoadingOperator;
};

class LoaderTest : public testing::Test {
 protected:
  // Releases the loaded operators while the stream, the recorder and the loader still exist.
  void TearDown() override { project = Project(); }

  // Opens and loads; returns the error (empty on success).
  std::string load(const std::vector<uint8_t>& bytes, DisplaySettings settings = {}) {
    // Kept in a member so that the bytes live as long as the loader, which tests go on asking
    // after this returns.
    stream = bytes;
    loader = std::make_unique<ProjectLoader>(stream, settings, registry(), &recorder);
    // load() runs only after open() has succeeded. On failure the project stays in the loader and
    // the fixture's own is left as it was.
    if (!loader->open() || !loader->load()) return loader->error();
    end = loader->cursor();
    project = loader->takeProject();
    return "";
  }

  // For roots known to be float-valued; the callers use the result unchecked.
  FloatOperator* rootFloat(int32_t i) { return project.roots[i]->asFloatOperator(); }

  std::vector<uint8_t> stream;
  Recorder recorder;
  std::unique_ptr<ProjectLoader> loader;
  Project project;
  // Where reading stopped, set by a successful load alone.
  size_t end = 0;
};

TEST_F(LoaderTest, MinimalStreamLoadsToItsEnd) {
  auto bytes =
      Stream().emptyLoading().length().i32(1).floatNode(2.5f).i32(0).noTracksNoSettings().bytes();
  ASSERT_EQ(load(bytes), "");
  EXPECT_EQ(end, bytes.size());
  ASSERT_EQ(project.roots.count(), 1);
  EXPECT_EQ(rootFloat(0)->value(), 2.5f);
  EXPECT_EQ(project.loadingOperator, nullptr);
}

TEST_F(LoaderTest, TrailingBytesAreIgnoredAndTheEndIsReported) {
  // The length word counts the extra 77 as well, so the end that is reported must come from the
  // reading itself and not from that word.
  auto bytes = Stream().emptyLoading().length().i32(0).i32(0).noTracksNoSettings().i32(77).bytes();
  ASSERT_EQ(load(bytes), "");
  EXPECT_EQ(end, bytes.size() - 4);
}

// Both graphs have an operator 1. The link of the second main root has to find the main one with
// 1.0, not the loading one with 10.0. The first loading root becomes the loading operator.
TEST_F(LoaderTest, IndicesRestartAtOneForTheMainGraph) {
  auto bytes = Stream()
                   .magic()
                   .i32(2)
                   .floatNode(10)
                   .floatNode(20)
                   .i32(0)  // loading graph
                   .length()
                   .i32(2)
                   .floatNode(1)
                   .i32(kFloat)
                   .link(1)
                   .i32(0)  // main index 2 links to main index 1
                   .i32(0)
                   .noTracksNoSettings()
                   .bytes();
  ASSERT_EQ(load(bytes), "");
  EXPECT_EQ(rootFloat(1)->value(), 1.0f);
  ASSERT_NE(project.loadingOperator, nullptr);
  EXPECT_EQ(project.loadingOperator->asFloatOperator()->value(), 10.0f);
  // mainOperator() takes the index as the stream counts it, from 1, while roots counts from 0.
  // Indices outside the graph give null.
  EXPECT_EQ(project.mainOperator(1), project.roots[0]);
  EXPECT_EQ(project.mainOperator(2), project.roots[1]);
  EXPECT_EQ(project.mainOperator(0), nullptr);
  EXPECT_EQ(project.mainOperator(3), nullptr);
}

// Nodes are numbered as they are read, children before the next root: the switch is 1, its child
// 2, the second root 3. The connection is written as target, source, position.
TEST_F(LoaderTest, ChildrenBecomeInputsAndPositionZeroPutsTheSourceFirst) {
  auto fixed = Stream()
                   .emptyLoading()
                   .length()
                   .i32(2)
                   .i32(kSwitchFloat)
                   .u8(0)
                   .i32(0)
                   .i32(1)
                   .floatNode(5)  // 1 with child 2
                   .floatNode(7)  // 3
                   .i32(1)
                   .i32(1)
                   .i32(3)
                   .i32(0)  // 3 -> 1 at position 0
                   .noTracksNoSettings()
                   .bytes();
  ASSERT_EQ(load(fixed), "");
  Operator* sw = project.roots[0];
  ASSERT_EQ(sw->inputs.count(), 2);
  EXPECT_EQ(sw->inputs[0], project.roots[1]);
  // The switch has index 0. With the source inserted in front of the child it passes 7; appended
  // behind it, it would pass 5.
  EXPECT_EQ(sw->asFloatOperator()->value(), 7.0f);
  // The connection is known at both ends: the source lists the switch as its dependent.
  EXPECT_EQ(project.roots[1]->dependents[0], sw);
}

// The modes 3 and 200 are unknown. If either took more than its own byte, the records after it
// would shift, so the frequency 2 and the second root's 4 show that the reading stayed in step.
TEST_F(LoaderTest, UnknownValueModeConsumesOneByteAndKeepsTheDefault) {
  auto bytes = Stream()
                   .emptyLoading()
                   .length()
                   .i32(2)
                   .i32(kSinus)
                   .u8(3)
                   .constFloat(2)
                   .u8(200)
                   .i32(0)  // amplitude, freq, offset
                   .floatNode(4)
                   .i32(0)
                   .noTracksNoSettings()
                   .bytes();
  ASSERT_EQ(load(bytes), "");
  auto* sinus = static_cast<Sinus*>(project.roots[0]);
  EXPECT_EQ(sinus->amplitude.storedValue, 1.0f);
  EXPECT_EQ(sinus->frequency.storedValue, 2.0f);
  EXPECT_EQ(sinus->offset.storedValue, 0.0f);
  EXPECT_EQ(rootFloat(1)->value(), 4.0f);
}

// One mode byte 1 stands before the three curves of the vector; the size follows as a constant,
// with one mode byte for its two floats.
TEST_F(LoaderTest, AnimatedVectorHasThreeCurvesOnOneRegisteredTimeSource) {
  auto bytes = Stream()
                   .emptyLoading()
                   .length()
                   .i32(1)
                   .i32(kProbe)
                   .u8(1)
                   .curve({{0, 0}, {1, 10}})
                   .curve({{0, 5}})
                   .curve({})
                   .u8(0)
                   .f32(1)
                   .f32(1)
                   .i32(0)
                   .i32(0)
                   .noTracksNoSettings()
                   .bytes();
  ASSERT_EQ(load(bytes), "");
  auto* probe = static_cast<Probe*>(project.roots[0]);
  FloatOperator* source = probe->position.timeSource();
  ASSERT_NE(source, nullptr);
  // One receiver for three curves: the timeline sets a single operator and the curves follow it.
  ASSERT_EQ(project.timeline().timeReceivers.count(), 1);
  EXPECT_EQ(project.timeline().timeReceivers[0], source);
  // Walks the chain backwards for each component: its input is its curve, and the input of the
  // curve is the shared time source.
  for (FloatOperator* c : {&probe->position.x, &probe->position.y, &probe->position.z}) {
    ASSERT_EQ(c->inputs.count(), 1);
    ASSERT_EQ(c->inputs[0], c->curve());
    ASSERT_EQ(c->curve()->inputs.count(), 1);
    EXPECT_EQ(c->curve()->inputs[0], source);
  }
  EXPECT_EQ(probe->position.x.curve()->keys.size(), 2u);
  // Halfway between the keys (0, 0) and (1, 10) the linear curve gives 5. The y curve has a single
  // key and holds its 5.
  project.timeline().setTime(0.5f);
  EXPECT_EQ(probe->position.x.value(), 5.0f);
  EXPECT_EQ(probe->position.y.value(), 5.0f);
}

// The link names one operator, but the vector needs two floats. It gets them from the adapter,
// whose inputs 2 and 3 supply x and y.
TEST_F(LoaderTest, VectorLinkTakesTheAdapterOutputs) {
  auto bytes = Stream()
                   .emptyLoading()
                   .length()
                   .i32(2)
                   .i32(kFloat2Adapter)
                   .i32(2)
                   .floatNode(3)
                   .floatNode(4)  // 1, inputs 2 and 3
                   .i32(kProbe)
                   .u8(0)
                   .f32(0)
                   .f32(0)
                   .f32(0)
                   .link(1)
                   .i32(0)  // 4
                   .i32(0)
                   .noTracksNoSettings()
                   .bytes();
  ASSERT_EQ(load(bytes), "");
  auto* probe = static_cast<Probe*>(project.roots[1]);
  EXPECT_EQ(probe->size.value().x, 3.0f);
  EXPECT_EQ(probe->size.value().y, 4.0f);
}

// A track is a clip count followed by its clips; a count of 0 ends the list. A clip is the
// operator index, start, end, local start and time scale. Here the first track has two clips and
// the second has one, all on the same root.
TEST_F(LoaderTest, TracksMakeClipsAndOneProgressCallEach) {
  auto bytes = Stream()
                   .emptyLoading()
                   .length()
                   .i32(1)
                   .i32(kLocalTime)
                   .i32(0)
                   .i32(0)
                   .i32(2)
                   .i32(1)
                   .f32(0)
                   .f32(2)
                   .f32(0)
                   .f32(1)
                   .i32(1)
                   .f32(2)
                   .f32(4)
                   .f32(1)
                   .f32(2)
                   .i32(1)
                   .i32(1)
                   .f32(5)
                   .f32(6)
                   .f32(0)
                   .f32(1)
                   .i32(0)  // end of tracks
                   .i32(0)
                   .bytes();
  ASSERT_EQ(load(bytes), "");
  ASSERT_EQ(project.timeline().tracks.count(), 2);
  EXPECT_EQ(project.timeline().tracks[0]->count(), 2);
  // A track is reached through a pointer and so is a clip, hence the double dereference.
  const Clip& second = *(*project.timeline().tracks[0])[1];
  EXPECT_EQ(second.renderOperator, project.roots[0]);
  EXPECT_EQ(second.startTime, 2.0f);
  EXPECT_EQ(second.endTime, 4.0f);
  EXPECT_EQ(second.localStart, 1.0f);
  EXPECT_EQ(second.timeScale, 2.0f);
  // The root is itself a LocalTime, so the clip finds one clock to drive.
  ASSERT_EQ(second.clipLocalTimes.count(), 1);
  // open: none; load: 7, one root, 10, 11, 12, two tracks, 14, one precompute, 17.
  EXPECT_EQ(recorder.calls.size(), 10u);
}

TEST_F(LoaderTest, ATrackBlockStartingWithZeroMakesNoTrack) {
  auto bytes =
      Stream().emptyLoading().length().i32(1).floatNode(1).i32(0).noTracksNoSettings().bytes();
  ASSERT_EQ(load(bytes), "");
  EXPECT_EQ(project.timeline().tracks.count(), 0);
  // The ten calls of a stream with two tracks, less the two for the tracks.
  EXPECT_EQ(recorder.calls.size(), 8u);
}

// The block is a count followed by operator indices, taken in the order multisample count, aspect
// ratio, linear flag, quality. They run backwards here, so the count of 4 lands in the last root.
// The fifth index names operator 1 again and leaves the quality in it.
TEST_F(LoaderTest, SettingsGoToTheFirstFourOperators) {
  auto bytes = Stream()
                   .emptyLoading()
                   .length()
                   .i32(4)
                   .floatNode(-1)
                   .floatNode(-1)
                   .floatNode(-1)
                   .floatNode(-1)
                   .i32(0)
                   .i32(0)
                   .i32(5)
                   .i32(4)
                   .i32(3)
                   .i32(2)
                   .i32(1)
                   .i32(1)
                   .bytes();
  DisplaySettings settings;
  settings.multisampleCount = 4;
  settings.aspectRatio = 16.0f / 9.0f;
  // False arrives as 0, which differs from the -1 that the operators start with.
  settings.msLinear = false;
  settings.quality = 2;
  ASSERT_EQ(load(bytes, settings), "");
  EXPECT_EQ(rootFloat(3)->value(), 4.0f);
  EXPECT_EQ(rootFloat(2)->value(), 16.0f / 9.0f);
  EXPECT_EQ(rootFloat(1)->value(), 0.0f);
  EXPECT_EQ(rootFloat(0)->value(), 2.0f);
}

// What the operators of the project ask of it beyond their parameters: the tempo its
// annotations declare and the viewer's aspect.
TEST_F(LoaderTest, TheWorldKnowsTheTempoAndTheAspect) {
  ProjectAnnotations annotations;
  annotations.tempo = Tempo{96.0f, 3};
  const std::vector<uint8_t> block = encodeProjectAnnotations(annotations);
  std::vector<uint8_t> bytes =
      Stream().emptyLoading().length().i32(1).floatNode(1).i32(0).noTracksNoSettings().bytes();
  // The block follows the end of the stream proper. The length word was filled in before, so it
  // does not count these bytes.
  bytes.insert(bytes.end(), block.begin(), block.end());
  DisplaySettings settings;
  settings.aspectRatio = 16.0f / 9.0f;
  ASSERT_EQ(load(bytes, settings), "");
  ASSERT_TRUE(project.world->tempo.has_value());
  EXPECT_EQ(project.world->tempo->beatsPerMinute, 96.0f);
  EXPECT_EQ(project.world->tempo->beatsPerBar, 3);
  EXPECT_EQ(project.world->displayAspect, 16.0f / 9.0f);

  const auto plain =
      Stream().emptyLoading().length().i32(1).floatNode(1).i32(0).noTracksNoSettings().bytes();
  // A second load on the same fixture: the tempo of the first project must not carry over into the
  // new one.
  ASSERT_EQ(load(plain), "");
  EXPECT_FALSE(project.world->tempo.has_value());
}

TEST_F(LoaderTest, SettingsBlockWithNoIndicesSetsNothing) {
  auto bytes =
      Stream().emptyLoading().length().i32(1).floatNode(-1).i32(0).noTracksNoSettings().bytes();
  ASSERT_EQ(load(bytes), "");
  EXPECT_EQ(rootFloat(0)->value(), -1.0f);
}

// A loading root, two main roots and one track of one clip on the first.
std::vector<uint8_t> oneClipStream() {
  // The clip's operator index 1 counts in the main graph, so it means the root with 1.0 and not
  // the loading root.
  return Stream()
      .magic()
      .i32(1)
      .floatNode(0)
      .i32(0)
      .length()
      .i32(2)
      .floatNode(1)
      .floatNode(2)
      .i32(0)
      .i32(1)
      .i32(1)
      .f32(0)
      .f32(1)
      .f32(0)
      .f32(1)
      .i32(0)
      .i32(0)
      .bytes();
}

TEST_F(LoaderTest, ProgressFollowsTheCursorThenThePrecompute) {
  const std::vector<uint8_t> bytes = oneClipStream();
  ASSERT_EQ(load(bytes), "");
  // The detour through float repeats the loader's own rounding. The progress values are compared
  // exactly, and for that the expressions must round alike.
  const double length = double(float(bytes.size()));
  // Reading takes up the first 0.3 of the progress, in proportion to the cursor.
  auto reading = [&](size_t cursor) { return float(0.3 * double(float(cursor)) / length); };
  // The twelve calls: one root in open(), step 7, two roots, steps 10 to 12, one track, step 14,
  // two precomputes, step 17.
  const auto& calls = recorder.calls;
  // open: one call for the loading root (no loading screen yet, progress 0).
  ASSERT_EQ(calls.size(), 1u + 1 + 2 + 3 + 1 + 1 + 2 + 1);
  EXPECT_EQ(calls[0].progress, 0.0f);
  EXPECT_FALSE(recorder.hadLoadingOperator[0]);
  EXPECT_EQ(calls[1].progress, 0.0f);  // step 7: not loading yet
  EXPECT_TRUE(recorder.hadLoadingOperator[1]);
  for (size_t i = 2; i <= 8; ++i) EXPECT_EQ(calls[i].progress, reading(calls[i].cursor)) << i;
  EXPECT_EQ(calls[8].cursor, bytes.size());  // step 14, after the settings block
  // The precompute of the two roots shares the remaining 0.7 and reports before each: 0.3 + 0
  // first, then 0.3 + 0.7 / 2 = 0.65.
  EXPECT_EQ(calls[9].progress, float(0.3 * double(float(bytes.size())) / length + 0.7 * 0.0));
  EXPECT_EQ(calls[10].progress,
            float(0.3 * double(float(bytes.size())) / length + 0.7 * double(1.0f) / 2.0));
  // Exactly 1 marks the end of loading.
  EXPECT_EQ(calls[11].progress, 1.0f);
}

// A document read and checked before (a project file) is built without reading the bytes
// again, into the same operators, clips and progress calls as the stream gives.
TEST_F(LoaderTest, ACheckedDocumentLoadsAsItsStreamDoes) {
  const std::vector<uint8_t> bytes = oneClipStream();
  ASSERT_EQ(load(bytes), "");
  // Taken as the reference before the second loader runs; that one reports to a recorder of its
  // own.
  const std::vector<ProgressCall> fromBytes = recorder.calls;
  const float second = rootFloat(1)->value();

  StreamParseResult parsed = parseStreamDocument(bytes, registry(), true);
  ASSERT_NE(parsed.document, nullptr) << parsed.error;
  Recorder fromDocument;
  // Takes the document over, so parsed.document must not be used after this. The local name hides
  // the fixture's loader.
  ProjectLoader loader(std::move(*parsed.document), {}, registry(), &fromDocument);
  ASSERT_TRUE(loader.open() && loader.load()) << loader.error();
  Project built = loader.takeProject();
  // The loop below indexes both lists, so their sizes have to agree first.
  ASSERT_EQ(fromDocument.calls.size(), fromBytes.size());
  for (size_t i = 0; i < fromBytes.size(); ++i) {
    EXPECT_EQ(fromDocument.calls[i].progress, fromBytes[i].progress) << i;
    // This loader reads no bytes, yet its cursor has to agree, so the positions must have come
    // along in the document.
    EXPECT_EQ(fromDocument.calls[i].cursor, fromBytes[i].cursor) << i;
  }
  ASSERT_EQ(built.roots.count(), 2);
  EXPECT_EQ(built.roots[1]->asFloatOperator()->value(), second);
  ASSERT_EQ(built.timeline().tracks.count(), 1);
  EXPECT_EQ((*built.timeline().tracks[0])[0]->renderOperator, built.roots[0]);
}

TEST_F(LoaderTest, ProgressNeverReachesOneBeforeDone) {
  // A stream length smaller than the stream drives the reading share beyond 1.
  auto bytes =
      Stream().emptyLoading().i32(8).i32(1).floatNode(1).i32(0).noTracksNoSettings().bytes();
  ASSERT_EQ(load(bytes), "");
  // The length 8 is written by hand, so bytes() does not correct it. The stream has 45 bytes, and
  // 0.3 * 45 / 8 is about 1.69 at its end; the loader holds that at 0.99999 and leaves 1 to the
  // last call.
  const auto& calls = recorder.calls;
  for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_LT(calls[i].progress, 1.0f);
  EXPECT_EQ(calls[calls.size() - 2].progress, 0.99999f);
}

// Each graph has a LocalTime. The loading screen's clock moves to a list of its own, so setting
// the time of the project's timeline does not reach it.
TEST_F(LoaderTest, LoadingReceiversAreTakenFromTheTimeline) {
  auto bytes = Stream()
                   .magic()
                   .i32(1)
                   .i32(kLocalTime)
                   .i32(0)
                   .i32(0)
                   .length()
                   .i32(1)
                   .i32(kLocalTime)
                   .i32(0)
                   .i32(0)
                   .noTracksNoSettings()
                   .bytes();
  ASSERT_EQ(load(bytes), "");
  ASSERT_EQ(project.loadingReceivers.count(), 1);
  EXPECT_EQ(project.loadingReceivers[0], project.loadingOperator);
  ASSERT_EQ(project.timeline().timeReceivers.count(), 1);
  EXPECT_EQ(project.timeline().timeReceivers[0], project.roots[0]);
}

TEST_F(LoaderTest, DeepNestingNeedsNoRecursion) {
  Stream s;
  s.emptyLoading().length().i32(1);
  // 9998 nodes with one child each and a last one without make 9999, the most that one graph may
  // have. A reader that called itself for each child would go that deep.
  for (int i = 0; i < 9998; ++i) s.floatNode(1, 1);
  s.floatNode(1, 0).i32(0).noTracksNoSettings();
  const auto bytes = s.bytes();
  stream = bytes;
  // No recorder is passed, since the sink is optional.
  ProjectLoader l(stream, {}, registry());
  // Leaves the evaluation of the chain out, so the test covers reading and building.
  l.setPrecompute(false);
  ASSERT_TRUE(l.open());
  ASSERT_TRUE(l.load()) << l.error();
}

// The error, a settings block of two, comes at the very end. By then the stream has described an
// animated vector, which needs a time source, and a track with a clip, and none of these may
// remain.
TEST_F(LoaderTest, AFailedLoadLeavesTheTimelineAsItWas) {
  auto bytes = Stream()
                   .emptyLoading()
                   .length()
                   .i32(1)
                   .i32(kProbe)
                   .u8(1)
                   .curve({})
                   .curve({})
                   .curve({})
                   .u8(9)
                   .i32(0)
                   .i32(0)
                   .i32(1)
                   .i32(1)
                   .f32(0)
                   .f32(1)
                   .f32(0)
                   .f32(1)
                   .i32(0)
                   .i32(2)
                   .i32(1)
                   .i32(1)  // settings block of two
                   .bytes();
  EXPECT_NE(load(bytes), "");
  // Taking the project after a failure is allowed and gives an empty one, whose timeline can still
  // be asked.
  const Project left = loader->takeProject();
  EXPECT_EQ(left.timeline().tracks.count(), 0);
  EXPECT_EQ(left.timeline().timeReceivers.count(), 0);
  EXPECT_EQ(left.operators.size(), 0u);
}

// ---- Errors ----

struct ErrorCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // The full text, offset included, so it also fixes where in the stream a fault is reported.
  std::string error;
};

// Runs body behind an empty loading section of 12 bytes and the length word of four. What body
// writes first, the root count, is therefore at offset 16 and the first node at 20.
std::vector<uint8_t> mainGraph(std::function<void(Stream&)> body) {
  Stream s;
  s.emptyLoading().length();
  body(s);
  return s.bytes();
}

// One operator more than a graph may have. The nodes take 8 bytes each from offset 20, so the
// 10000th, which is refused, starts at 20 + 9999 * 8 = 80012.
std::vector<uint8_t> tooManyOperators() {
  Stream s;
  s.emptyLoading().length().i32(10000);
  for (int i = 0; i < 10000; ++i) s.i32(kLocalTime).i32(0);
  s.i32(0).noTracksNoSettings();
  return s.bytes();
}

// Offsets follow from the sizes of the records. TruncatedValueRecord has the magic, the root count
// and the type id in bytes 0 to 11 and the mode at 12, so the value is expected at 13. A fault in
// a link is reported at the start of the node that holds it, a cycle where the connections end.
const ErrorCase kErrorCases[] = {
    {"Empty", {}, "offset 0: expected the magic, found end of data"},
    {"WrongMagic", Stream().i32(465145).i32(0).i32(0).bytes(),
     "offset 0: expected the magic 465144, found 465145"},
    {"UnknownTypeId", Stream().magic().i32(1).i32(7).i32(0).i32(0).bytes(),
     "offset 8: expected an operator type id, found 7 (no class has it)"},
    {"TruncatedValueRecord", Stream().magic().i32(1).i32(kFloat).u8(0).u8(1).u8(2).u8(3).bytes(),
     "offset 13: expected a constant value, found end of data"},
    {"NoMainSection", Stream().emptyLoading().bytes(),
     "offset 12: expected the stream length, found end of data"},
    {"RootCountCannotFit", Stream().magic().i32(1000).i32(0).bytes(),
     "offset 4: a root count is 1000, more than the 4 bytes left can hold"},
    {"KeyCountCannotFit",
     mainGraph([](Stream& s) { s.i32(1).i32(kFloat).u8(1).i32(0).i32(0).i32(0).i32(5); }),
     "offset 37: a key count is 5, more than the 0 bytes left can hold"},
    {"TooManyOperators", tooManyOperators(), "offset 80012: more than 9999 operators in one graph"},
    {"ConnectionTargetZero",
     mainGraph([](Stream& s) { s.i32(1).floatNode(0).i32(1).i32(0).i32(1).i32(0); }),
     "offset 37: connection target 0, which designates no operator (the graph has 1)"},
    {"ConnectionSourceOutOfRange",
     mainGraph([](Stream& s) { s.i32(1).floatNode(0).i32(1).i32(1).i32(2).i32(0); }),
     "offset 37: connection source 2, which designates no operator (the graph has 1)"},
    {"ConnectionPositionBeyondInputs",
     mainGraph([](Stream& s) { s.i32(2).floatNode(0).floatNode(0).i32(1).i32(1).i32(2).i32(1); }),
     "offset 50: connection position 1 is beyond the 0 inputs of operator 1 (FloatOperator)"},
    {"ConnectionMakesACycle", mainGraph([](Stream& s) {
       // Operator 2 is the child and so an input of 1; the connection then makes 1 an input of 2.
       // The two nodes end at 46, the count and the connection at 62.
       s.i32(1).floatNode(0, 1).floatNode(0).i32(1).i32(2).i32(1).i32(0);
     }),
     "offset 62: operator 1 (FloatOperator) depends on itself through its inputs and links; "
     "the graph would be cyclic"},
    {"SelfLink", mainGraph([](Stream& s) { s.i32(1).i32(kFloat).link(1).i32(0).i32(0); }),
     "offset 37: operator 1 (FloatOperator) depends on itself through its inputs and links; "
     "the graph would be cyclic"},
    {"LinkToNothing", mainGraph([](Stream& s) { s.i32(1).i32(kFloat).link(3).i32(0).i32(0); }),
     "offset 20: value 'value' of operator 1 (FloatOperator) links to 3, which designates no "
     "operator (the graph has 1)"},
    {"LinkToAnAdapterFromAFloat", mainGraph([](Stream& s) {
       // The adapter exists and comes first in the stream, but it offers separate outputs and no
       // single float, so the kind of the target is refused and not its index.
       s.i32(2).i32(kFloat2Adapter).i32(0).i32(kFloat).link(1).i32(0).i32(0);
     }),
     "offset 28: value 'value' of operator 2 (FloatOperator) links to operator 1 "
     "(Float2Adapter), which is not float-valued"},
    {"VectorLinkToAFloat",
     mainGraph([](Stream& s) { s.i32(2).floatNode(0).i32(kProbe).link(1).u8(9).i32(0).i32(0); }),
     "offset 33: value 'position' of operator 2 (Probe) (Vec3F) links to operator 1 "
     "(FloatOperator), which does not offer 3 float outputs"},
    {"ClipIndexOutOfRange", mainGraph([](Stream& s) {
       // The root ends at 33. The connection count and the clip count follow, which puts the
       // operator index at 41.
       s.i32(1).floatNode(0).i32(0).i32(1).i32(2).f32(0).f32(1).f32(0).f32(1);
     }),
     "offset 41: clip operator index 2, which designates no operator (the graph has 1)"},
    {"SettingsBlockOfThree",
     mainGraph([](Stream& s) { s.i32(1).floatNode(0).i32(0).i32(0).i32(3).i32(1).i32(1).i32(1); }),
     "offset 41: the settings block names 3 operators; it needs none or at least 4"},
    {"SettingsIndexOutOfRange", mainGraph([](Stream& s) {
       // The count stands at 41 and the indices start at 45, so the third one, the 9, is at 53.
       // Its own offset is reported, not that of the block.
       s.i32(1).floatNode(0).i32(0).i32(0).i32(4).i32(1).i32(1).i32(9).i32(1);
     }),
     "offset 53: settings operator index 9, which designates no operator (the graph has 1)"},
    {"SettingsOperatorNotFloat", mainGraph([](Stream& s) {
       // The adapter without children takes 8 bytes, from 20 to 28. Three counts follow, so the
       // first settings index is at 40.
       s.i32(1).i32(kFloat2Adapter).i32(0).i32(0).i32(0).i32(4).i32(1).i32(1).i32(1).i32(1);
     }),
     "offset 40: settings operator 1 (Float2Adapter) is not a float operator"},
};

// Takes load() and the members from the fixture and adds the parameter, so a failing case goes
// through the same path as the other tests.
class LoaderErrorTest : public LoaderTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(LoaderErrorTest, FailsWithAClearMessageAndLeavesNothing) {
  // The same check serves failures in open() and in load(), because the fixture returns the
  // message of whichever stopped first.
  EXPECT_EQ(load(GetParam().bytes), GetParam().error);
  // The loader gives up its loading operator too, even where the loading section was read without
  // an error.
  EXPECT_EQ(loader->loadingOperator(), nullptr);
  const Project left = loader->takeProject();
  EXPECT_EQ(left.timeline().tracks.count(), 0);
  EXPECT_EQ(left.timeline().timeReceivers.count(), 0);
  EXPECT_EQ(left.operators.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderErrorTest, testing::ValuesIn(kErrorCases), test::CaseName());

}  // namespace
}  // namespace halvik
