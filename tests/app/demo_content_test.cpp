// The demo the player embeds (content/, compiled at build time): it reads as an untrusted
// stream, puts every operator class to work inside the clips' graphs, has the scale and
// the parts of the piece, the loading screen and the display settings wired as the player
// expects, and draws a distinct, non-empty picture in every part without GL errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "bitmap/fills.h"
#include "bitmap/merge.h"
#include "graph/float_operators.h"
#include "graph/project_annotations.h"
#include "graph/project_loader.h"
#include "graph/stream_document.h"
#include "graph/timeline.h"
#include "platform/gl.h"
#include "project/embedded_stream.h"
#include "project/operator_catalog.h"
#include "render/composition.h"
#include "support/case_name.h"
#include "support/gl_test_context.h"

namespace halvik {
namespace {

// These type numbers are compared with the typeId of stream nodes, so they have to match the
// operator catalog; a class given another number there needs the same change here.
constexpr int32_t kFloatOperator = 4;
constexpr int32_t kSwitchFloat = 10;
constexpr int32_t kCanvas = 18;
constexpr int32_t kMerge = 30;
constexpr int32_t kRect = 35;
constexpr int32_t kText = 38;
constexpr int32_t kBitmapToRender = 70;
constexpr int32_t kRenderTarget = 88;
constexpr int32_t kCamera = 93;

// Parses the embedded stream on first use and keeps the result for the whole run, so references
// taken from it stay valid across tests.
const StreamDocument& demo() {
  static const StreamParseResult parsed =
      parseStreamDocument(embeddedProjectStream(), operatorCatalog(), true);
  // A function that returns a reference has nothing to give back on failure, so the reason is
  // recorded first and the program then stops.
  if (parsed.document == nullptr) {
    ADD_FAILURE() << "the embedded demo does not parse: " << parsed.error;
    std::abort();
  }
  return *parsed.document;
}

// Tempo and parts are looked up in the same stream by a separate call, and are cached and guarded
// like the document above.
const ProjectAnnotations& annotations() {
  static const std::optional<ProjectAnnotations> found =
      findProjectAnnotations(embeddedProjectStream());
  if (!found) {
    ADD_FAILURE() << "the embedded demo keeps no tempo and parts";
    std::abort();
  }
  return *found;
}

// ---- Reading the document ----

const PayloadItem& item(const StreamNode& node, const char* name) {
  // A linear search by name. A missing name ends the run, since a misspelt or renamed parameter
  // would leave the caller without a reference.
  for (const PayloadItem& p : node.payload) {
    if (std::string(p.name) == name) return p;
  }
  ADD_FAILURE() << "no parameter " << name << " in a node of type " << node.typeId;
  std::abort();
}

// The stream index a parameter links to, or -1 when it is not linked.
int32_t linkOf(const StreamNode& node, const char* name) {
  // Mode 2 marks a link, against 0 for a constant and 1 for curves; the link field is read only in
  // that mode.
  const ValueRecord& v = item(node, name).value;
  return v.mode == 2 ? v.link : -1;
}

// The constant is kept as a raw 32-bit word, so its bits are copied into the float. Converting the
// number would be wrong: 1.0f is stored as 0x3F800000, which would turn into 1065353216.
float constantFloat(const StreamNode& node, const char* name) {
  const ValueRecord& v = item(node, name).value;
  EXPECT_EQ(v.mode, 0) << name << " is not a constant";
  float f = 0.0f;
  std::memcpy(&f, &v.constant[0], sizeof f);
  return f;
}

// Here the word is the integer itself, so a cast is enough. A parameter that is not constant is
// reported, but the function still returns what the word holds.
int32_t constantInt(const StreamNode& node, const char* name) {
  const ValueRecord& v = item(node, name).value;
  EXPECT_EQ(v.mode, 0) << name << " is not a constant";
  return int32_t(v.constant[0]);
}

// For each operator of the main graph, the operators whose results it uses: its children,
// the sources connected into it, and the operators its parameters link to.
std::vector<std::vector<int32_t>> usedOperators(const StreamGraph& graph) {
  // Operators are numbered from 1 in the stream, so nodes[0] is operator 1 and slot 0 of this
  // table stays empty.
  std::vector<std::vector<int32_t>> used(graph.nodes.size() + 1);
  for (size_t i = 0; i < graph.nodes.size(); ++i) {
    const StreamNode& node = graph.nodes[i];
    auto& list = used[i + 1];
    list.insert(list.end(), node.children.begin(), node.children.end());
    for (const PayloadItem& p : node.payload) {
      if (p.kind == PayloadItem::Kind::Value && p.value.mode == 2) list.push_back(p.value.link);
    }
  }
  // A connection is filed under its target, because the target is the one that uses the source.
  // Swapping the two would make the walk run from sources to their users.
  for (const ConnectionRecord& c : graph.connections.connections) {
    used[size_t(c.target)].push_back(c.source);
  }
  return used;
}

// Every operator some clip pulls: the clips' operators and everything they use.
std::set<int32_t> operatorsAtWork(const StreamDocument& doc) {
  // Clips name operators of the main graph by stream index, so the walk starts from them and stays
  // in that graph.
  const auto used = usedOperators(doc.main);
  std::set<int32_t> seen;
  std::vector<int32_t> pending;
  for (const TrackRecord& track : doc.tracks) {
    for (const ClipRecord& clip : track.clips) pending.push_back(clip.operatorIndex);
  }
  while (!pending.empty()) {
    const int32_t index = pending.back();
    pending.pop_back();
    // insert reports false for an operator already met. That keeps a shared operator from being
    // expanded twice and ends the walk even if links form a ring.
    if (!seen.insert(index).second) continue;
    for (int32_t next : used[size_t(index)]) pending.push_back(next);
  }
  return seen;
}

// ---- The stream ----

TEST(DemoContent, ReadsAsTheLoaderChecksUntrustedStreams) {
  ProjectLoader loader(embeddedProjectStream(), DisplaySettings{}, operatorCatalog());
  // The switches are set before open(), then load() and takeProject() follow in that order. Each
  // stage is asserted, as the next one builds on it.
  loader.setStrict(true);
  loader.setPrecompute(false);
  ASSERT_TRUE(loader.open()) << loader.error();
  ASSERT_TRUE(loader.load()) << loader.error();
  Project project = loader.takeProject();
  EXPECT_GT(project.timeline().tracks.count(), 0);
}

// The classes of the first vocabulary (type ids up to 110); those added beside them since
// are put to work by the demo made with them.
constexpr int32_t kFirstVocabularyLastTypeId = 110;

TEST(DemoContent, EveryOperatorClassDoesWorkInsideAClipsGraph) {
  const StreamDocument& doc = demo();
  std::set<int32_t> classesAtWork;
  for (int32_t index : operatorsAtWork(doc)) classesAtWork.insert(doc.main.node(index).typeId);
  std::vector<std::string> idle;
  size_t firstVocabulary = 0;
  for (const OperatorClass& c : operatorCatalog().classes()) {
    if (c.typeId > kFirstVocabularyLastTypeId) continue;
    ++firstVocabulary;
    if (!classesAtWork.count(c.typeId)) idle.push_back(c.className);
  }
  EXPECT_TRUE(idle.empty()) << "classes no clip puts to work: " << testing::PrintToString(idle);
  EXPECT_GE(classesAtWork.size(), firstVocabulary);
}

// The limits are lower bounds, so the demo can grow freely but cannot shrink to a sketch
// unnoticed.
TEST(DemoContent, HasTheScaleOfARealProduction) {
  const StreamDocument& doc = demo();
  size_t clips = 0;
  for (const TrackRecord& track : doc.tracks) clips += track.clips.size();
  size_t curves = 0;
  for (const StreamNode& node : doc.main.nodes) {
    for (const PayloadItem& p : node.payload) {
      // Only parameters in mode 1 are animated. Curves are counted rather than parameters, so one
      // parameter with three curves adds three.
      if (p.kind == PayloadItem::Kind::Value && p.value.mode == 1) curves += p.value.curves.size();
    }
  }
  EXPECT_GE(doc.main.nodes.size(), 400u);
  EXPECT_GE(clips, 150u);
  EXPECT_GE(curves, 150u);
}

// ---- Tempo and parts: the sections of the soundtrack ----

struct Section {
  const char* name;
  int firstBar;
  int endBar;  // the bar after the last
};

// Bars count from 1 and the sections leave no gap: each one's end bar is the first bar of the
// next. Signal, from 1 to 9, lasts 8 bars, and the last end bar, 99, makes 98 bars in all.
const Section kSections[] = {
    {"Signal", 1, 9},  {"Lattice", 9, 17},  {"Pillars", 17, 25},   {"Type", 25, 33},
    {"Swarm", 33, 41}, {"Mirror", 41, 49},  {"Breakdown", 49, 57}, {"Edges", 57, 65},
    {"Drop", 65, 81},  {"Credits", 81, 89}, {"Outro", 89, 99},
};

TEST(DemoContent, KeepsTheTempoAndTheSectionsOfTheSoundtrackAsItsParts) {
  const ProjectAnnotations& a = annotations();
  ASSERT_TRUE(a.tempo.has_value());
  EXPECT_EQ(a.tempo->beatsPerMinute, 120.0f);
  EXPECT_EQ(a.tempo->beatsPerBar, 4);
  // The loop below indexes kSections by the number of parts, so unequal counts must stop the test
  // here.
  ASSERT_EQ(a.parts.size(), std::size(kSections));
  for (size_t i = 0; i < a.parts.size(); ++i) {
    SCOPED_TRACE(kSections[i].name);
    EXPECT_EQ(a.parts[i].name, kSections[i].name);
    // Times are computed as doubles and narrowed to float, the precision the parts are compared
    // in. At 2 s a bar, bar 9 begins 16 s after bar 1.
    EXPECT_EQ(a.parts[i].start, float(a.tempo->secondsAt(kSections[i].firstBar, 1)));
    EXPECT_EQ(a.parts[i].end, float(a.tempo->secondsAt(kSections[i].endBar, 1)));
  }
  // The picture ends with the music, at the end of bar 98.
  float lastEnd = 0.0f;
  for (const TrackRecord& track : demo().tracks) {
    for (const ClipRecord& clip : track.clips) {
      float end = 0.0f;
      // The clip's end time is stored as the bits of a float, so it is copied out rather than
      // converted.
      std::memcpy(&end, &clip.endBits, sizeof end);
      lastEnd = std::max(lastEnd, end);
    }
  }
  // 98 bars of 2 s make 196 s, which a float holds exactly.
  EXPECT_EQ(lastEnd, 196.0f);
}

// ---- The loading screen ----

TEST(DemoLoadingScreen, IsABitmapOfABlackCanvasATextLineAndAGrowingBar) {
  // Follows the loading graph down from its first root. The sizes are asserted before a child is
  // indexed, so a changed graph fails with a message instead of reading out of bounds.
  const StreamGraph& loading = demo().loading;
  ASSERT_FALSE(loading.roots.empty());
  const StreamNode& shown = loading.node(loading.roots[0]);
  EXPECT_EQ(shown.typeId, kBitmapToRender);
  ASSERT_EQ(shown.children.size(), 1u);
  const StreamNode& merge = loading.node(shown.children[0]);
  EXPECT_EQ(merge.typeId, kMerge);
  ASSERT_EQ(merge.children.size(), 3u);
  // The order of the children matters: canvas, text, then bar. The loading bar test below reaches
  // the bar as input 2 of the same merge.
  const StreamNode& canvas = loading.node(merge.children[0]);
  ASSERT_EQ(canvas.typeId, kCanvas);
  EXPECT_EQ(item(canvas, "size").width, 512);
  EXPECT_EQ(item(canvas, "size").height, 512);
  const ValueRecord& colour = item(canvas, "colour").value;
  EXPECT_EQ(colour.mode, 0);
  EXPECT_EQ(colour.constant, (std::array<uint32_t, 4>{0, 0, 0, 255}));  // opaque black
  EXPECT_EQ(loading.node(merge.children[1]).typeId, kText);
  EXPECT_EQ(loading.node(merge.children[2]).typeId, kRect);
}

// A progress value and the bar width and opacity it must lead to.
struct ProgressCase {
  const char* name;
  float progress;
  int32_t width;  // of the bar, in 1/256 of the bitmap
  uint8_t alpha;
};

class DemoLoadingBar : public testing::TestWithParam<ProgressCase> {};

TEST_P(DemoLoadingBar, GrowsWithTheProgressAndFadesOverItsLastFifth) {
  const ProgressCase& c = GetParam();
  // load() is not called: the loading screen must already work after open(), as it is shown while
  // the rest loads.
  ProjectLoader loader(embeddedProjectStream(), DisplaySettings{}, operatorCatalog());
  ASSERT_TRUE(loader.open()) << loader.error();
  Operator* shown = loader.loadingOperator();
  ASSERT_NE(shown, nullptr);
  // The casts check the classes of the live operators, and a null result stops the test before the
  // pointer is used.
  auto* merge = dynamic_cast<Merge*>(shown->inputs[0]);
  ASSERT_NE(merge, nullptr);
  auto* bar = dynamic_cast<Rect*>(merge->inputs[2]);
  ASSERT_NE(bar, nullptr);
  // Progress reaches the bar only through these receivers, so the values read below show that the
  // bar's size and colour are wired to them.
  for (FloatOperator* receiver : loader.loadingReceivers()) receiver->setValue(c.progress);
  EXPECT_EQ(bar->size.value().x, c.width);
  EXPECT_EQ(bar->colour.value().a, c.alpha);
  merge->compute();
  EXPECT_EQ(merge->pixels().width, 512);
  EXPECT_EQ(merge->pixels().height, 512);
}

// The widths fit progress times 255, rounded: 0.5 gives 127.5 and so 128. Opacity holds at 255 up
// to 0.8 and then falls to 72 at the end; half way down that slope is (255 + 72) / 2 = 163.5,
// hence 164.
const ProgressCase kProgressCases[] = {
    {"AtTheStartNoBar", 0.0f, 0, 255},
    {"HalfWayHalfTheWidth", 0.5f, 128, 255},
    {"AtFourFifthsStillOpaque", 0.8f, 204, 255},
    {"AtNineTenthsHalfFaded", 0.9f, 230, 164},
    {"DoneFullWidthAtItsFaintest", 1.0f, 255, 72},
};
INSTANTIATE_TEST_SUITE_P(Progress, DemoLoadingBar, testing::ValuesIn(kProgressCases),
                         test::CaseName());

// ---- The display settings ----

// The stream index of the SwitchFloat a size links to, checked to pick 512, 1024 or
// widthOrHeight[2] by the quality.
void expectQualitySwitch(const StreamGraph& main, int32_t sw, int32_t quality,
                         const float (&sizes)[3]) {
  // linkOf gives -1 for an unlinked size. A fatal assertion leaves only this helper, so the
  // calling test goes on to its other checks.
  ASSERT_GT(sw, 0) << "the size is not linked";
  const StreamNode& node = main.node(sw);
  ASSERT_EQ(node.typeId, kSwitchFloat);
  EXPECT_EQ(linkOf(node, "index"), quality);
  ASSERT_EQ(node.children.size(), 3u);
  // Child i is the size for quality i. With 512, 1024 and 2048, quality 0 selects 512.
  for (size_t i = 0; i < 3; ++i) {
    const StreamNode& choice = main.node(node.children[i]);
    ASSERT_EQ(choice.typeId, kFloatOperator);
    EXPECT_EQ(constantFloat(choice, "value"), sizes[i]) << "quality " << i;
  }
}

TEST(DemoSettings, QualitySamplesAndMSLinearShapeTheMainTargetsAndTheAspectEveryCamera) {
  const StreamDocument& doc = demo();
  ASSERT_GE(doc.settings.indices.size(), 4u);
  // The settings are found by position alone: samples, aspect, linear textures, quality. A
  // different order in the stream would wire the wrong operator to each use checked below.
  const int32_t samples = doc.settings.indices[0];
  const int32_t aspect = doc.settings.indices[1];
  const int32_t msLinear = doc.settings.indices[2];
  const int32_t quality = doc.settings.indices[3];
  for (int32_t s : {samples, aspect, msLinear, quality}) {
    EXPECT_EQ(doc.main.node(s).typeId, kFloatOperator);
  }
  int mainTargets = 0;
  int cameras = 0;
  for (const StreamNode& node : doc.main.nodes) {
    if (node.typeId == kCamera) {
      ++cameras;
      EXPECT_EQ(linkOf(node, "aspectRatio"), aspect) << "a camera at offset " << node.offset;
    }
    // The main targets are the offscreen ones whose size follows the quality.
    if (node.typeId != kRenderTarget || linkOf(node, "targetWidth") < 0) continue;
    ++mainTargets;
    EXPECT_EQ(constantInt(node, "mode"), 1);
    expectQualitySwitch(doc.main, linkOf(node, "targetWidth"), quality, {512, 1024, 2048});
    // Height stops at 1024 while width goes on to 2048, so the highest quality gives a target of
    // 2048 by 1024.
    expectQualitySwitch(doc.main, linkOf(node, "targetHeight"), quality, {512, 1024, 1024});
    EXPECT_EQ(linkOf(node, "sampleCount"), samples);
    EXPECT_EQ(linkOf(node, "linearTextures"), msLinear);
  }
  // The minimum counts keep the test from passing when the loop matches no target or camera at
  // all.
  EXPECT_GE(mainTargets, 2);
  EXPECT_GE(cameras, 11);
}

// ---- Pictures: the demo loaded once at low quality on the test surface ----

constexpr int kFrameSize = test::kGlTestWidth;

class DemoPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test::useGlTestContext());
    DisplaySettings settings;
    settings.screenWidth = kFrameSize;
    settings.screenHeight = kFrameSize;
    settings.quality = 0;
    settings.multisampleCount = 0;
    settings.aspectRatio = 1.0f;
    std::string error;
    loaded_ = loadProject(embeddedProjectStream(), settings, nullptr, project(), error);
    ASSERT_TRUE(loaded_) << error;
    prepareFrameState();
  }
  static void TearDownTestSuite() {
    project().release();
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_DEPTH_TEST);
    gl::glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_);
    ASSERT_TRUE(test::useGlTestContext());
  }

  // Created on first use, so the suite-wide functions and the individual tests reach the same
  // object.
  static Project& project() {
    static Project p;
    return p;
  }
  // Draws the frame at t and returns the GL errors it raised (GL_NO_ERROR for none).
  GLenum draw(double t) {
    // GL may hold several error flags, and each call returns and clears one. Emptying them first
    // keeps an earlier error from being blamed on this frame.
    while (glGetError() != GL_NO_ERROR) {
    }
    drawFrame(project().timeline(), FrameContext{width_, height_}, float(t), clips_);
    glFinish();
    return glGetError();
  }

  static inline bool loaded_ = false;
  int width_ = kFrameSize;
  int height_ = kFrameSize;
  // Built anew for each test. GoogleTest constructs the fixture after SetUpTestSuite has run, so
  // the timeline is already loaded by then.
  DynArray<Clip*> clips_ = makeClipList(project().timeline());
};

TEST_F(DemoPictures, TheMainTargetsTakeTheLowQualitySize) {
  int checked = 0;
  for (const auto& op : project().operators) {
    auto* target = dynamic_cast<RenderTarget*>(op.get());
    if (target == nullptr || target->mode.value() != 1) continue;
    // The main targets take their size from the quality switch.
    if (target->targetWidth.inputs.count() != 1 ||
        dynamic_cast<SwitchFloat*>(target->targetWidth.inputs[0]) == nullptr) {
      continue;
    }
    // Quality 0 was set for the suite, so the switch must pick its first size, 512, both ways.
    EXPECT_EQ(target->targetWidth.value(), 512);
    EXPECT_EQ(target->targetHeight.value(), 512);
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

// The middle frame of every part: not the clear colour, and unlike every other part's.
TEST_F(DemoPictures, EveryPartsMiddleFrameIsAPictureOfItsOwn) {
  const auto& parts = annotations().parts;
  ASSERT_FALSE(parts.empty());
  std::vector<std::vector<Color>> frames;
  for (const ProjectPart& part : parts) {
    SCOPED_TRACE(part.name);
    // The midpoint is rounded down to a whole millisecond: for a part from 0 to 16 s, 16 * 500 =
    // 8000 ms, which is 8 s.
    const double middle = std::floor((double(part.start) + double(part.end)) * 500.0) / 1000.0;
    EXPECT_EQ(draw(middle), GLenum(GL_NO_ERROR));
    frames.push_back(test::readPixels(0, 0, kFrameSize, kFrameSize));
    // At least a fifth of the picture stands out from the clear colour (black).
    size_t lit = 0;
    // A pixel counts as lit when its brightest channel is above 12, so near-black noise is left
    // out. The comparison adds 0 or 1.
    for (const Color& c : frames.back()) lit += std::max({c.r, c.g, c.b}) > 12;
    EXPECT_GT(lit, frames.back().size() / 5) << "middle frame at " << middle << " s";
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    // Starting at i + 1 compares each pair once and no frame with itself; 11 parts give 55 pairs.
    for (size_t j = i + 1; j < frames.size(); ++j) {
      double difference = 0.0;
      for (size_t k = 0; k < frames[i].size(); ++k) {
        difference += std::abs(frames[i][k].r - frames[j][k].r) +
                      std::abs(frames[i][k].g - frames[j][k].g) +
                      std::abs(frames[i][k].b - frames[j][k].b);
      }
      // Turns the sum into a mean per channel. Two pictures that differ by 12 in one channel
      // throughout score 12 / 3 = 4, which is still too alike to pass.
      difference /= double(frames[i].size()) * 3.0;
      EXPECT_GT(difference, 4.0) << parts[i].name << " and " << parts[j].name << " look alike";
    }
  }
}

// The whole demo at a small size and a low frame rate: every frame draws without a GL error.
TEST_F(DemoPictures, TheWholeDemoDrawsEveryFrameWithoutAGLError) {
  // draw() reads these fields for its frame size. The fixture is new for each test, so the change
  // does not reach the others.
  width_ = 96;
  height_ = 54;
  const double end = project().timeline().lastClipEnd();
  ASSERT_EQ(end, 196.0);
  // One frame per second from 0 to 196 inclusive makes 197 frames; the last falls on the very
  // moment the final clip ends.
  for (int frame = 0; frame <= int(end); ++frame) {
    // Stops at the first bad frame, whose time is then the one reported.
    ASSERT_EQ(draw(double(frame)), GLenum(GL_NO_ERROR)) << "frame at " << frame << " s";
  }
}

}  // namespace
}  // namespace halvik
