// TrackerLink: the demo's side of the protocol the sync-tracker editors speak. The editor
// is a TCP server; the demo connects, greets it and asks for its tracks by name, and the
// editor answers with keys as the author sets them, rows to go to, pauses and a request to
// save. All integers are big-endian; a key's value is the bits of an IEEE float.
//
//   demo -> editor   "hello, synctracker!"             (19 bytes, then)
//   editor -> demo   "hello, demo!"                    (12 bytes)
//   demo -> editor   GET_TRACK   2, u32 length, name   (a track's index is the order asked)
//                    SET_ROW     3, u32 row            (the row playing)
//   editor -> demo   SET_KEY     0, u32 track, u32 row, u32 float bits, u8 type
//                    DELETE_KEY  1, u32 track, u32 row
//                    SET_ROW     3, u32 row            (go there)
//                    PAUSE       4, u8 paused
//                    SAVE_TRACKS 5                     (write the keys where the demo keeps them)
//
// The tracks outlive the connection: an editor that goes away leaves its last keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_track.h"

namespace halvik::sync {

inline constexpr std::string_view kClientGreeting = "hello, synctracker!";
inline constexpr std::string_view kServerGreeting = "hello, demo!";
enum Command : uint8_t {
  kSetKey = 0,
  kDeleteKey = 1,
  kGetTrack = 2,
  kSetRow = 3,
  kPause = 4,
  kSaveTracks = 5,
};
inline constexpr uint16_t kDefaultPort = 1338;

struct Endpoint {
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultPort;
};

// "[HOST:]PORT" (or "HOST:" alone, or ""): false with a one-line error.
bool parseEndpoint(std::string_view text, Endpoint& out, std::string& error);

// What one poll read from the editor.
struct LinkEvents {
  std::optional<uint32_t> row;  // the last row the editor asked for
  std::optional<bool> paused;   // the last pause state it asked for
  bool save = false;            // it asked to save the tracks
  bool keysChanged = false;     // a key was set or deleted
  bool lost = false;            // the connection ended in this poll (reason: lostReason)
  std::string lostReason;
};

class TrackerLink {
 public:
  TrackerLink() = default;
  ~TrackerLink();
  TrackerLink(const TrackerLink&) = delete;
  TrackerLink& operator=(const TrackerLink&) = delete;

  // Connects and greets, waiting at most timeoutMs for each; false with a one-line error.
  // The tracks asked for so far are asked for again on the new connection.
  bool connect(const Endpoint& endpoint, std::string& error, int timeoutMs = 2000);
  bool connected() const { return fd_ >= 0; }
  void close();

  // The index of the track named name; asks the editor for it the first time.
  int trackIndex(const std::string& name);
  const std::vector<SyncTrack>& tracks() const { return tracks_; }

  // Reads, without waiting, what the editor sent since the last poll.
  LinkEvents poll();
  // Tells the editor the row that plays (only when it differs from the last one told).
  void reportRow(uint32_t row);

 private:
  bool sendAll(const std::vector<uint8_t>& bytes);
  void requestTrack(const std::string& name);
  void lose(LinkEvents& events, std::string reason);

  int fd_ = -1;
  std::vector<SyncTrack> tracks_;
  std::vector<uint8_t> pending_;  // bytes received but not yet a whole command
  std::optional<uint32_t> reportedRow_;
};

}  // namespace halvik::sync
