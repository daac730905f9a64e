#include "graph/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "curve_fixtures.h"
#include "graph/float_adapters.h"
#include "graph/float_operators.h"
#include "graph/stream_reader.h"
#include "support/case_name.h"
#include "support/payload_load.h"

namespace halvik {
namespace {

class TimelineTest : public testing::Test {
 protected:
  Timeline line_;

  // Appends a track of clips to the timeline; returns the clips in order.
  std::vector<Clip*> addTrack(std::initializer_list<Clip> clips) {
    auto track = std::make_unique<Track>();
    std::vector<Clip*> result;
    for (const Clip& c : clips) {
      auto clip = std::make_unique<Clip>(c.renderOperator, c.startTime, c.endTime, c.localStart,
                                         c.timeScale);
      clip->collectTimeReceivers();
      result.push_back(clip.get());
      track->append(std::move(clip));
    }
    line_.tracks.append(std::move(track));
    return result;
  }

  std::vector<Clip*> active(float t) {
    DynArray<Clip*> clips;
    line_.activeClips(t, clips);
    return std::vector<Clip*>(clips.begin(), clips.end());
  }
};

// An operator with animatable parameters and inputs, like a render operator of a clip.
class Node : public Operator {
 public:
  int32_t typeId() const override { return 999; }
  FloatOperator amount{this, "amount", 0.0f};
  Vector3FloatOperator position{this, "position", {0, 0, 0}};
};

// Loads an animated value record (mode 1) with one linear ramp (0 s, 0) .. (100 s, 100)
// per component, so the value equals the time it is evaluated at.
void animate(ValueOperator& value) {
  StreamWriter w;
  w.writeU8(1);
  for (int i = 0; i < componentCount(value.kind()); ++i) {
    test::writeAnimationRecord(w, 0, 0, 0, {{0, 0}, {100, 100}});
  }
  const std::vector<uint8_t> bytes = w.take();
  StreamReader reader(bytes);
  test::loadPayload(value, reader);
  ASSERT_TRUE(reader.ok());
  ASSERT_EQ(reader.cursor(), bytes.size());
}

// ---- Play position ----

struct PlayPositionCase {
  const char* name;
  double seconds;
  float expected;
};

class PlayPositionTest : public testing::TestWithParam<PlayPositionCase> {};

TEST_P(PlayPositionTest, WholeMillisecondsNeverAhead) {
  EXPECT_EQ(timeFromPlayPosition(GetParam().seconds), GetParam().expected);
}

const PlayPositionCase kPlayPositionCases[] = {
    {"TruncatesToTheMillisecond", 1.2345, 1.234f},
    {"FloatPosition", double(1.2345f), 1.234f},
    {"BelowOneMillisecond", 0.0009, 0.0f},
    {"OneMillisecond", 0.001, 0.001f},
    {"WholeSeconds", 2.0, 2.0f},
    {"JustBelowASecond", 0.9999999, 0.999f},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlayPositionTest, testing::ValuesIn(kPlayPositionCases),
                         test::CaseName());

// A seek's target: the first millisecond at or after the time, read back as that millisecond.
class SeekPositionTest : public testing::TestWithParam<PlayPositionCase> {};

TEST_P(SeekPositionTest, LandsOnTheFirstMillisecondAtOrAfter) {
  const double position = playPositionAtOrAfter(GetParam().seconds);
  EXPECT_EQ(timeFromPlayPosition(position), GetParam().expected);
  EXPECT_GE(position, GetParam().seconds - 1e-6);
  EXPECT_EQ(playPositionAtOrAfter(position), position) << "a second seek moves on";
  EXPECT_FALSE(std::signbit(position)) << "-0 reads as -0.000 s";
}

const PlayPositionCase kSeekPositionCases[] = {
    {"ABarAt132BpmBetweenMilliseconds", 16 * 60.0 / 132.0, 7.273f},  // 7.2727 s
    {"WholeMilliseconds", 7.273, 7.273f},                            // stored as 7.27299999...
    {"TenthOfASecond", 0.1, 0.1f},
    {"AMicrosecondOverAMillisecondStays", 2.0000005, 2.0f},
    {"Zero", 0.0, 0.0f},
    {"JustAfterAMillisecond", 0.0012, 0.002f},
};

INSTANTIATE_TEST_SUITE_P(Cases, SeekPositionTest, testing::ValuesIn(kSeekPositionCases),
                         test::CaseName());

// ---- Active clips ----

struct ActiveCase {
  const char* name;
  float time;
  bool active;
};

class ActiveClipTest : public TimelineTest, public testing::WithParamInterface<ActiveCase> {};

// Start inclusive, end exclusive, after rounding the time to the nearest millisecond.
TEST_P(ActiveClipTest, ClipFromTenToTwenty) {
  FloatOperator op(0.0f);
  addTrack({Clip(&op, 10.0f, 20.0f, 0.0f, 1.0f)});
  EXPECT_EQ(active(GetParam().time).size(), GetParam().active ? 1u : 0u);
}

const ActiveCase kActiveCases[] = {
    {"AtStart", 10.0f, true},
    {"JustBeforeEnd", 19.999f, true},
    {"AtEnd", 20.0f, false},
    {"JustBeforeStart", 9.999f, false},
    {"RoundsUpToStart", 9.9996f, true},
    {"RoundsUpToEnd", 19.9996f, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActiveClipTest, testing::ValuesIn(kActiveCases), test::CaseName());

TEST_F(TimelineTest, FirstCoveringClipOfEachTrackInTrackOrder) {
  FloatOperator a(0.0f), b(0.0f), c(0.0f);
  const std::vector<Clip*> first = addTrack({Clip(&a, 0, 10, 0, 1), Clip(&b, 5, 15, 0, 1)});
  const std::vector<Clip*> second = addTrack({Clip(&c, 0, 8, 0, 1)});
  EXPECT_EQ(active(7.0f), (std::vector<Clip*>{first[0], second[0]}));
  EXPECT_EQ(active(12.0f), (std::vector<Clip*>{first[1]}));
  EXPECT_TRUE(active(15.0f).empty());
}

// ---- Local time ----

TEST_F(TimelineTest, LocalTimeIsScaledAndShifted) {
  LocalTime local;
  Node node;
  node.connectInput(&local);
  animate(node.amount);
  Clip clip(&node, 10.0f, 20.0f, 5.0f, 2.0f);
  clip.collectTimeReceivers();
  clip.setLocalTime(14.0f);
  EXPECT_EQ(local.value(), 7.0f);
  EXPECT_EQ(node.amount.timeSource()->value(), 7.0f);
  EXPECT_EQ(node.amount.value(), 7.0f);
}

TEST_F(TimelineTest, SetTimeSetsEveryReceiver) {
  LocalTime local;
  Node node;
  animate(node.amount);
  timeReceiversOf(local, line_.timeReceivers);
  timeReceiversOf(node, line_.timeReceivers);
  ASSERT_EQ(line_.timeReceivers.count(), 2);
  line_.setTime(3.5f);
  EXPECT_EQ(line_.currentTime, 3.5f);
  EXPECT_EQ(local.value(), 3.5f);
  EXPECT_EQ(node.amount.value(), 3.5f);
}

// A clip holding a float operator draws nothing but retimes that float's curve only.
TEST_F(TimelineTest, FloatClipRetimesOnlyItsOwnCurve) {
  FloatOperator clipped(0.0f), other(0.0f);
  animate(clipped);
  animate(other);
  timeReceiversOf(clipped, line_.timeReceivers);
  timeReceiversOf(other, line_.timeReceivers);
  addTrack({Clip(&clipped, 10.0f, 20.0f, 0.0f, 1.0f)});
  ASSERT_EQ(line_.tracks[0]->operator[](0)->clipTimeSources.count(), 1);

  line_.setTime(15.0f);
  for (Clip* clip : active(15.0f)) {
    EXPECT_FALSE(clip->renderOperator->isRenderable());
    clip->setLocalTime(15.0f);
  }
  EXPECT_EQ(clipped.value(), 5.0f);
  EXPECT_EQ(other.value(), 15.0f);
}

// Time sources come from the operator and its parameters, once per component, never from
// its inputs.
TEST_F(TimelineTest, TimeSourcesThroughParametersOnly) {
  Node node, below;
  node.connectInput(&below);
  animate(node.amount);
  animate(node.position);
  animate(below.amount);
  Clip clip(&node, 0, 10, 0, 1);
  clip.collectTimeReceivers();
  const std::vector<FloatOperator*> sources(clip.clipTimeSources.begin(),
                                            clip.clipTimeSources.end());
  FloatOperator* vectorSource = node.position.timeSource();
  EXPECT_EQ(sources, (std::vector<FloatOperator*>{node.amount.timeSource(), vectorSource,
                                                  vectorSource, vectorSource}));
}

// Local times come from the whole graph below, each once however many paths lead to it, in
// the order a depth-first walk (parameters, then inputs) first reaches them.
TEST_F(TimelineTest, LocalTimesThroughParametersAndInputs) {
  LocalTime local, deeper;
  Node node, middle;
  node.connectInput(&middle);
  node.connectInput(&local);
  middle.connectInput(&deeper);
  middle.connectInput(&local);
  Clip clip(&node, 0, 10, 0, 1);
  clip.collectTimeReceivers();
  ASSERT_EQ(clip.clipLocalTimes.count(), 2);
  EXPECT_EQ(clip.clipLocalTimes[0], &deeper);
  EXPECT_EQ(clip.clipLocalTimes[1], &local);
  EXPECT_TRUE(clip.clipTimeSources.empty());
}

// A vector parameter linked to an adapter: the walk passes through the adapter outputs
// to the adapter's inputs.
TEST_F(TimelineTest, LocalTimeBehindAnAdapterIsFound) {
  LocalTime local;
  FloatOperator constant(2.0f);
  Float3Adapter adapter;
  adapter.connectInput(&constant);
  adapter.connectInput(&local);
  Node node;
  node.position.linkIndex = 1;
  Operator* const items[] = {nullptr, &adapter};
  node.resolveLinks(items);
  Clip clip(&node, 0, 10, 100, 1);
  clip.collectTimeReceivers();
  ASSERT_EQ(clip.clipLocalTimes.count(), 1);
  clip.setLocalTime(1.0f);
  EXPECT_EQ(node.position.value().y, 101.0f);
}

TEST_F(TimelineTest, LocalTimeBelowTwoClipsFollowsTheLaterClip) {
  LocalTime local;
  Node first, second;
  first.connectInput(&local);
  second.connectInput(&local);
  addTrack({Clip(&first, 0, 100, 0, 1)});
  addTrack({Clip(&second, 0, 100, 50, 1)});

  line_.setTime(10.0f);
  const std::vector<Clip*> clips = active(10.0f);
  ASSERT_EQ(clips.size(), 2u);
  clips[0]->setLocalTime(10.0f);
  EXPECT_EQ(local.value(), 10.0f);  // while the first clip renders
  clips[1]->setLocalTime(10.0f);
  EXPECT_EQ(local.value(), 60.0f);  // while the second clip renders
}

TEST_F(TimelineTest, ResetRestoresTheInitialState) {
  FloatOperator op(0.0f), receiver(0.0f);
  addTrack({Clip(&op, 0, 1, 0, 1)});
  line_.addTimeReceiver(&receiver);
  line_.setTime(4.0f);
  line_.reset();
  EXPECT_EQ(line_.currentTime, 0.0f);
  EXPECT_EQ(line_.timeReceivers.count(), 0);
  EXPECT_EQ(line_.tracks.count(), 0);
}

TEST_F(TimelineTest, NewClipDefaults) {
  const Clip clip;
  EXPECT_EQ(clip.startTime, 0.0f);
  EXPECT_EQ(clip.endTime, 0.0f);
  EXPECT_EQ(clip.localStart, 0.0f);
  EXPECT_EQ(clip.timeScale, 1.0f);
}

}  // namespace
}  // namespace halvik
