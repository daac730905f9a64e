// TrackerLink (see tracker_link.h).
#include "sync/tracker_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace halvik::sync {

namespace {

// Highest byte first: 1338 is appended as 0, 0, 5, 58.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Bytes of a command after its command byte; 0 for an unknown command (none has 0 but
// SAVE_TRACKS, which is told apart by the caller).
int payloadSize(uint8_t command) {
  switch (command) {
    case kSetKey:
      // Three 4-byte integers (track, row, value bits) and one type byte.
      return 13;
    case kDeleteKey:
      return 8;
    case kSetRow:
      return 4;
    case kPause:
      return 1;
    default:
      return 0;
  }
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out afresh on each pass, so a poll interrupted by a signal resumes with only the time
    // that remains. Less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, int(left.count()));
    // Error and hang-up conditions also end the wait with true, so callers still have to check the
    // result of their next socket call.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

// Works on a local Endpoint and copies it to out only on success, so a bad text leaves out
// untouched. Whatever part the text omits keeps its default: ":1400" changes only the port,
// "studio:" or "studio" only the host, and "1400" is read as a port because it is all digits.
bool parseEndpoint(std::string_view text, Endpoint& out, std::string& error) {
  Endpoint endpoint;
  std::string_view port = text;
  // The last colon separates the port, so a host that contains colons itself stays whole.
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    if (colon > 0) endpoint.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  } else if (!text.empty() && text.find_first_not_of("0123456789") != std::string_view::npos) {
    endpoint.host = std::string(text);  // a host alone
    port = {};
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses trailing characters such as "80x"; the range check comes before the
    // cast to uint16_t, which would turn 65537 into 1.
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      error = "--sync " + std::string(text) + ": expected [HOST:]PORT with a port of 1 to 65535";
      return false;
    }
    endpoint.port = uint16_t(value);
  }
  out = endpoint;
  return true;
}

TrackerLink::~TrackerLink() {
  close();
}

// Forgets everything tied to one connection: a half-received command must not be joined to bytes
// of the next one, and a new editor has to be told the row again. The tracks stay. Calling it when
// already closed is harmless.
void TrackerLink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
  reportedRow_.reset();
}

bool TrackerLink::connect(const Endpoint& endpoint, std::string& error, int timeoutMs) {
  close();
  const std::string where = endpoint.host + ":" + std::to_string(endpoint.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(endpoint.port);
  if (const int code = getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
      code != 0) {
    error = "sync: " + where + ": " + gai_strerror(code);
    return false;
  }
  // One deadline is shared by the attempts on all addresses and the wait for the editor's
  // greeting; a timeout of zero or less becomes 1 ms.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, timeoutMs));
  std::string reason = "no address";
  // Tries the resolved addresses in order until one connects; reason keeps the last failure for
  // the error text.
  for (addrinfo* a = found; a != nullptr && fd_ < 0; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      reason = std::strerror(errno);
      continue;
    }
    // The socket is non-blocking, so EINPROGRESS is the normal answer while the connection is
    // being made.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      reason = std::strerror(errno);
      ::close(fd);
      continue;
    }
    int so = 0;
    socklen_t len = sizeof so;
    if (!waitFor(fd, POLLOUT, deadline)) {
      reason = "no answer";
      ::close(fd);
      continue;
    }
    // Writability only says that the attempt has finished; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len) != 0 || so != 0) {
      reason = std::strerror(so != 0 ? so : errno);
      ::close(fd);
      continue;
    }
    fd_ = fd;
  }
  freeaddrinfo(found);
  if (fd_ < 0) {
    error = "sync: no editor at " + where + " (" + reason + ")";
    return false;
  }

  // The greetings.
  const std::vector<uint8_t> hello(kClientGreeting.begin(), kClientGreeting.end());
  if (!sendAll(hello)) {
    error = "sync: " + where + ": the greeting could not be sent";
    close();
    return false;
  }
  std::string answer;
  while (answer.size() < kServerGreeting.size()) {
    if (!waitFor(fd_, POLLIN, deadline)) break;
    char buffer[16];
    // Asks for no more than the rest of the greeting, so commands the editor sends right behind it
    // stay in the socket for poll().
    const ssize_t n = ::recv(fd_, buffer, kServerGreeting.size() - answer.size(), 0);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;
    }
    answer.append(buffer, size_t(n));
  }
  if (answer != kServerGreeting) {
    error = "sync: " + where + " did not answer as a sync editor (\"" +
            std::string(kServerGreeting) + "\")";
    close();
    return false;
  }
  // Asked for in the order of tracks_, because the editor's commands name a track by the order of
  // the requests, and that number is used directly as an index into tracks_.
  for (const SyncTrack& track : tracks_) requestTrack(track.name());
  return connected();
}

// Repeats partial sends until all bytes are out, with two seconds for the whole message. On false
// a part may already have gone, which leaves the stream in mid-command, so the callers close the
// connection.
bool TrackerLink::sendAll(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL makes a vanished editor an error return here instead of a SIGPIPE, which by
    // default would end the process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!waitFor(fd_, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return sent == bytes.size();
}

void TrackerLink::requestTrack(const std::string& name) {
  std::vector<uint8_t> bytes{kGetTrack};
  putU32(bytes, uint32_t(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  if (!sendAll(bytes)) close();
}

int TrackerLink::trackIndex(const std::string& name) {
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (tracks_[i].name() == name) return int(i);
  }
  // Added before it is requested, so the index holds with or without a connection; connect() asks
  // for the tracks gathered meanwhile. Tracks are only ever appended, which keeps earlier indices
  // valid.
  tracks_.emplace_back(name);
  if (connected()) requestTrack(name);
  return int(tracks_.size() - 1);
}

void TrackerLink::lose(LinkEvents& events, std::string reason) {
  close();
  events.lost = true;
  events.lostReason = std::move(reason);
}

// First drains the socket into pending_, then carries out each whole command in it. An end or
// error is only noted in ended until the commands are done, since lose() clears pending_.
LinkEvents TrackerLink::poll() {
  LinkEvents events;
  std::optional<std::string> ended;
  while (fd_ >= 0) {
    uint8_t buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      pending_.insert(pending_.end(), buffer, buffer + n);
      continue;
    }
    if (n == 0) {
      ended = "the editor closed the connection";
    } else if (errno != EAGAIN && errno != EINTR) {
      ended = std::strerror(errno);
    }
    break;
  }
  // What came before the end still counts.
  size_t at = 0;
  while (at < pending_.size()) {
    const uint8_t command = pending_[at];
    const int size = payloadSize(command);
    // Without a known length the start of the next command cannot be found, so an unknown byte
    // ends the connection.
    if (size == 0 && command != kSaveTracks) {
      ended = "the editor sent an unknown command " + std::to_string(command);
      break;
    }
    // A SET_KEY takes 14 bytes with its command byte; if only 9 have arrived, they stay in
    // pending_ until a later poll completes them.
    if (pending_.size() - at < size_t(1 + size)) break;  // the rest comes later
    const uint8_t* p = pending_.data() + at + 1;
    switch (command) {
      case kSetKey: {
        const uint32_t track = getU32(p);
        const uint8_t type = p[12];
        // A key for an unknown track or of an unknown type is dropped, but its bytes are still
        // stepped over below, so the following commands are read correctly.
        if (track < tracks_.size() && type < kKeyTypeCount) {
          tracks_[track].setKey(
              {getU32(p + 4), std::bit_cast<float>(getU32(p + 8)), KeyType(type)});
          events.keysChanged = true;
        }
        break;
      }
      case kDeleteKey:
        if (const uint32_t track = getU32(p); track < tracks_.size()) {
          tracks_[track].deleteKey(getU32(p + 4));
          events.keysChanged = true;
        }
        break;
      case kSetRow:
        // A later command in the same poll overwrites this, so only the last row asked for is
        // reported.
        events.row = getU32(p);
        break;
      case kPause:
        events.paused = p[0] != 0;
        break;
      default:  // kSaveTracks
        events.save = true;
        break;
    }
    at += size_t(1 + size);
  }
  // Removes the handled commands in one go after the loop; p points into pending_ while they are
  // read.
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(at));
  if (ended && fd_ >= 0) lose(events, *ended);
  return events;
}

void TrackerLink::reportRow(uint32_t row) {
  // reportedRow_ is empty after a close and then equals no row, so the first row on a new
  // connection is sent, even row 0.
  if (fd_ < 0 || reportedRow_ == row) return;
  std::vector<uint8_t> bytes{kSetRow};
  putU32(bytes, row);
  // The row is remembered only once it is sent in full.
  if (sendAll(bytes)) {
    reportedRow_ = row;
  } else {
    close();
  }
}

}  // namespace halvik::sync
