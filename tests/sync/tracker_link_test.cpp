// The tracker link against an editor stand-in: a TCP server on 127.0.0.1 that speaks the
// protocol with the byte sequences written out below, as the sync-tracker editors send them.
#include "sync/tracker_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/editor_stand_in.h"

namespace halvik::sync {
namespace {

using test::Bytes;
using test::EditorStandIn;

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Polls until the link reports something (the bytes may take a moment on the loopback).
LinkEvents pollUntil(TrackerLink& link, bool (*done)(const LinkEvents&)) {
  LinkEvents all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    const LinkEvents e = link.poll();
    if (e.row) all.row = e.row;
    if (e.paused) all.paused = e.paused;
    all.save = all.save || e.save;
    all.keysChanged = all.keysChanged || e.keysChanged;
    if (e.lost) {
      all.lost = true;
      all.lostReason = e.lostReason;
    }
    if (done(all)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return all;
}

TEST(TrackerLink, GreetsAsksForTracksTakesKeysRowsPausesAndReportsItsRow) {
  EditorStandIn editor;
  editor.acceptAndAnswer();
  TrackerLink link;
  std::string error;
  ASSERT_TRUE(link.connect({"127.0.0.1", editor.port()}, error)) << error;
  editor.join();
  EXPECT_EQ(editor.greeting(), text("hello, synctracker!"));

  // GET_TRACK: 2, the name's length (u32, big-endian), the name.
  EXPECT_EQ(link.trackIndex("camera:eye.x"), 0);
  EXPECT_EQ(link.trackIndex("camera:fov"), 1);
  EXPECT_EQ(link.trackIndex("camera:eye.x"), 0) << "asked once";
  EXPECT_EQ(editor.read(17),
            (Bytes{2, 0, 0, 0, 12, 'c', 'a', 'm', 'e', 'r', 'a', ':', 'e', 'y', 'e', '.', 'x'}));
  EXPECT_EQ(editor.read(15),
            (Bytes{2, 0, 0, 0, 10, 'c', 'a', 'm', 'e', 'r', 'a', ':', 'f', 'o', 'v'}));

  // SET_KEY: 0, track, row, the float's bits, type. 1.5f is 0x3fc00000, 4.0f 0x40800000.
  editor.send({0, 0, 0, 0, 0, 0, 0, 0, 8,  0x3f, 0xc0, 0x00, 0x00, 1,  // eye.x row 8: 1.5 linear
               0, 0, 0, 0, 0, 0, 0, 0, 24, 0x40, 0x80, 0x00, 0x00, 0,  // eye.x row 24: 4 step
               0, 0, 0, 0, 1, 0, 0, 0, 0,  0x42, 0x34, 0x00, 0x00, 0,  // fov row 0: 45 step
               3, 0, 0, 1, 0,                                          // SET_ROW 256
               4, 1});                                                 // PAUSE on
  const LinkEvents events =
      pollUntil(link, [](const LinkEvents& e) { return e.paused.has_value(); });
  EXPECT_TRUE(events.keysChanged);
  EXPECT_EQ(events.row, 256u);
  EXPECT_EQ(events.paused, true);
  ASSERT_EQ(link.tracks().size(), 2u);
  EXPECT_EQ(link.tracks()[0].keys(),
            (std::vector<TrackKey>{{8, 1.5f, KeyType::Linear}, {24, 4.0f, KeyType::Step}}));
  EXPECT_DOUBLE_EQ(link.tracks()[0].valueAt(16), 2.75);
  EXPECT_DOUBLE_EQ(link.tracks()[1].valueAt(100), 45.0);

  // DELETE_KEY: 1, track, row; SAVE_TRACKS: 5. A command split over two sends is read whole.
  editor.send({1, 0, 0, 0, 0, 0, 0});
  editor.send({0, 24, 5});
  const LinkEvents saved = pollUntil(link, [](const LinkEvents& e) { return e.save; });
  EXPECT_TRUE(saved.save);
  EXPECT_EQ(link.tracks()[0].keys(), (std::vector<TrackKey>{{8, 1.5f, KeyType::Linear}}));

  // SET_ROW from the demo: 3, row; sent when the row changes only.
  link.reportRow(300);
  link.reportRow(300);
  link.reportRow(301);
  EXPECT_EQ(editor.read(10), (Bytes{3, 0, 0, 1, 44, 3, 0, 0, 1, 45}));

  // The editor goes away: the link says so once, and the keys stay in force.
  editor.hangUp();
  const LinkEvents lost = pollUntil(link, [](const LinkEvents& e) { return e.lost; });
  EXPECT_TRUE(lost.lost);
  EXPECT_FALSE(link.connected());
  EXPECT_DOUBLE_EQ(link.tracks()[0].valueAt(1000), 1.5);
  EXPECT_FALSE(link.poll().lost);
}

TEST(TrackerLink, NoEditorIsOneLineAndNoConnection) {
  // A port nothing listens on: one a stand-in had, after it is gone.
  uint16_t port = 0;
  {
    EditorStandIn gone;
    port = gone.port();
  }
  TrackerLink link;
  std::string error;
  EXPECT_FALSE(link.connect({"127.0.0.1", port}, error, 500));
  EXPECT_EQ(error.rfind("sync: no editor at 127.0.0.1:" + std::to_string(port) + " (", 0), 0u)
      << error;
  EXPECT_FALSE(link.connected());
}

TEST(TrackerLink, AServerThatAnswersOtherwiseIsRefused) {
  EditorStandIn editor;
  editor.acceptAndAnswer("HTTP/1.1 400");
  TrackerLink link;
  std::string error;
  EXPECT_FALSE(link.connect({"127.0.0.1", editor.port()}, error, 1000));
  editor.join();
  EXPECT_NE(error.find("did not answer as a sync editor"), std::string::npos) << error;
}

// ---- Values between keys, as the editors draw them ----

struct ValueCase {
  const char* name;
  KeyType type;
  double row;
  double expected;
};

const ValueCase kValueCases[] = {
    {"StepHolds", KeyType::Step, 15.9, 1.0},
    {"LinearHalfWay", KeyType::Linear, 12, 3.0},
    {"SmoothQuarter", KeyType::Smooth, 10, 1.0 + 4.0 * 0.15625},  // t = 1/4: t t (3 - 2 t)
    {"RampQuarter", KeyType::Ramp, 10, 1.0 + 4.0 * 0.0625},       // t = 1/4: t t
    {"BeforeTheFirstKey", KeyType::Linear, 0, 1.0},
    {"AfterTheLastKey", KeyType::Linear, 99, 5.0},
    {"OnTheSecondKey", KeyType::Step, 16, 5.0},
};

class TrackValues : public testing::TestWithParam<ValueCase> {};

TEST_P(TrackValues, FollowTheFirstKeysType) {
  const ValueCase& c = GetParam();
  SyncTrack track("t");
  track.setKey({16, 5.0f, KeyType::Step});
  track.setKey({8, 1.0f, c.type});
  EXPECT_NEAR(track.valueAt(c.row), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackValues, testing::ValuesIn(kValueCases), test::CaseName());

TEST(SyncTrack, WithoutKeysIsZero) {
  EXPECT_EQ(SyncTrack("t").valueAt(3), 0.0);
}

// ---- --sync [HOST:]PORT ----

struct EndpointCase {
  const char* name;
  const char* text;
  bool ok;
  const char* host;
  uint16_t port;
};

const EndpointCase kEndpoints[] = {
    {"Empty", "", true, "127.0.0.1", 1338},
    {"PortAlone", "1339", true, "127.0.0.1", 1339},
    {"HostAndPort", "localhost:4000", true, "localhost", 4000},
    {"HostAlone", "localhost", true, "localhost", 1338},
    {"PortZero", "0", false, "", 0},
    {"PortTooLarge", "127.0.0.1:70000", false, "", 0},
    {"NotANumber", "127.0.0.1:x", false, "", 0},
};

class Endpoints : public testing::TestWithParam<EndpointCase> {};

TEST_P(Endpoints, AreParsed) {
  const EndpointCase& c = GetParam();
  Endpoint endpoint;
  std::string error;
  EXPECT_EQ(parseEndpoint(c.text, endpoint, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
  } else {
    EXPECT_EQ(error.rfind("--sync ", 0), 0u) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Endpoints, testing::ValuesIn(kEndpoints), test::CaseName());

}  // namespace
}  // namespace halvik::sync
