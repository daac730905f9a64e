// The player's conversation with its setup dialog program (see setup_channel.h).
#include "platform/setup_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace halvik {

namespace {

// Carries a setup dialog's questions and answers as text lines over one descriptor, and holds both
// ends of that exchange. RemoteSetupHandler turns each call into a request line and blocks for the
// answer; answerSetupRequest, at the other end, parses the line, calls the real handler and
// replies. Both go through SetupChannel, whose buffer_ keeps bytes read ahead, so lines and raw
// banner pixels must be taken from it in the order they were sent. Answers carry no identifier:
// each must be read in full before the next request goes out.
constexpr size_t kMaxLine = 64 * 1024;
// A banner bigger than this is no banner (the dialog's cell is a few hundred pixels wide).
constexpr int32_t kMaxBannerSide = 4096;

// The words of a line, split at single spaces.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  // Two spaces in a row give an empty word between them, while a single trailing space adds none:
  // "refresh " is one word. The views point into the caller's text.
  while (!line.empty()) {
    const size_t end = line.find(' ');
    words.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  return words;
}

// The whole text must be the number: "12x" is refused, though value already holds 12 by then, so
// callers must go by the result.
template <class Int>
bool parseInt(std::string_view text, Int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The range is checked before the cast, with Sampling as the highest list number; an enumerator
// placed after it would be refused here.
bool parseList(std::string_view text, SetupList& list) {
  int number = -1;
  if (!parseInt(text, number) || number < 0 || number > int(SetupList::Sampling)) return false;
  list = SetupList(number);
  return true;
}

[[noreturn]] void playerLost() {
  // The player went away: there is nobody left to start or to tell.
  std::_Exit(1);
}

}  // namespace

// ---- The channel ----

SetupChannel::~SetupChannel() {
  if (fd_ >= 0) close(fd_);
}

bool SetupChannel::sendBytes(const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    ssize_t written = send(fd_, at, size, MSG_NOSIGNAL);
    // send works on sockets alone; for a pipe or file it fails with ENOTSOCK and write takes over.
    if (written < 0 && errno == ENOTSOCK) written = write(fd_, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A call may take only part: if 4 of 10 bytes go out, the next round sends the remaining 6.
    at += written;
    size -= size_t(written);
  }
  return true;
}

bool SetupChannel::sendLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  return sendBytes(text.data(), text.size());
}

// Appends one read of up to 4096 bytes, which may hold part of a line or several. End of input and
// a read error both return false.
bool SetupChannel::fill() {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(chunk, size_t(got));
    return true;
  }
}

// With "ok\n12" buffered this returns "ok" and leaves "12" for later. An empty line comes back as
// an empty string, not as nullopt.
std::optional<std::string> SetupChannel::takeLine() {
  const size_t end = buffer_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, end + 1);
  return line;
}

std::optional<std::string> SetupChannel::readLine() {
  for (;;) {
    if (auto line = takeLine()) return line;
    // The limit counts only while no line break has arrived, so a peer that never sends one cannot
    // grow the buffer without end.
    if (buffer_.size() > kMaxLine || !fill()) return std::nullopt;
  }
}

bool SetupChannel::readBytes(void* data, size_t size) {
  char* at = static_cast<char*>(data);
  // Pixels may have arrived in the same read as the line before them, so the buffer is used first
  // and topped up only as needed.
  while (buffer_.size() < size) {
    if (!fill()) return false;
  }
  std::memcpy(at, buffer_.data(), size);
  buffer_.erase(0, size);
  return true;
}

// ---- The dialog program's side ----

std::string RemoteSetupHandler::ask(const std::string& request) const {
  if (!channel_.sendLine(request)) playerLost();
  std::optional<std::string> answer = channel_.readLine();
  if (!answer) playerLost();
  return *answer;
}

std::vector<std::string> RemoteSetupHandler::entries(SetupList list) const {
  int count = 0;
  // The answer is a count line followed by that many entry lines; any left unread would be taken
  // for the next answer.
  if (!parseInt(ask("entries " + std::to_string(int(list))), count) || count < 0) playerLost();
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) {
    std::optional<std::string> entry = channel_.readLine();
    if (!entry) playerLost();
    result.push_back(std::move(*entry));
  }
  return result;
}

int RemoteSetupHandler::selection(SetupList list) const {
  int index = -1;
  return parseInt(ask("selection " + std::to_string(int(list))), index) ? index : -1;
}

bool RemoteSetupHandler::fullscreen() const {
  return ask("fullscreen") == "1";
}

bool RemoteSetupHandler::msLinear() const {
  return ask("mslinear") == "1";
}

void RemoteSetupHandler::select(SetupList list, int index) {
  // The "ok" is awaited though its text is ignored: it shows the handler has run, and leaving it
  // unread would shift every later answer by one.
  ask("select " + std::to_string(int(list)) + " " + std::to_string(index));
}

void RemoteSetupHandler::toggleFullscreen() {
  ask("toggle-fullscreen");
}

void RemoteSetupHandler::toggleMsLinear() {
  ask("toggle-mslinear");
}

bool RemoteSetupHandler::refreshResolutions() {
  return ask("refresh") == "1";
}

RgbaImage RemoteSetupHandler::banner(int32_t width, int32_t height) const {
  RgbaImage image;
  // The words are views into the answer, which lives as long as they do.
  const std::string answer = ask("banner " + std::to_string(width) + " " + std::to_string(height));
  const std::vector<std::string_view> size = wordsOf(answer);
  int32_t w = 0, h = 0;
  if (size.size() != 2 || !parseInt(size[0], w) || !parseInt(size[1], h) || w < 0 || h < 0 ||
      w > kMaxBannerSide || h > kMaxBannerSide) {
    playerLost();
  }
  // A zero side means no picture, and no pixel bytes follow the size line.
  if (w == 0 || h == 0) return image;
  // Four bytes per pixel: 200 by 50 makes 40000 bytes. The side limit above keeps this at 64 MiB
  // or less.
  image.pixels.resize(size_t(w) * size_t(h) * 4);
  if (!channel_.readBytes(image.pixels.data(), image.pixels.size())) playerLost();
  image.width = w;
  image.height = h;
  return image;
}

// ---- The player's side ----

bool answerSetupRequest(SetupChannel& channel, const std::string& request,
                        SetupDialogHandler& handler, const BannerPainter& banner) {
  // False means either a request that fits no known form or a failed send.
  const std::vector<std::string_view> words = wordsOf(request);
  if (words.empty()) return false;
  const std::string_view verb = words[0];
  SetupList list{};
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };

  if (words.size() == 1) {
    if (verb == "fullscreen") return channel.sendLine(flag(handler.fullscreen()));
    if (verb == "mslinear") return channel.sendLine(flag(handler.msLinear()));
    if (verb == "refresh") return channel.sendLine(flag(handler.refreshResolutions()));
    if (verb == "toggle-fullscreen") {
      handler.toggleFullscreen();
      return channel.sendLine("ok");
    }
    if (verb == "toggle-mslinear") {
      handler.toggleMsLinear();
      return channel.sendLine("ok");
    }
    return false;
  }
  if (words.size() == 2 && verb == "entries" && parseList(words[1], list)) {
    const std::vector<std::string> entries = handler.entries(list);
    std::string text = std::to_string(entries.size()) + "\n";
    for (const std::string& entry : entries) {
      // An entry is one line: a line break in one would split it in two.
      for (const char c : entry) text += c == '\n' || c == '\r' ? ' ' : c;
      text += '\n';
    }
    return channel.sendBytes(text.data(), text.size());
  }
  if (words.size() == 2 && verb == "selection" && parseList(words[1], list)) {
    return channel.sendLine(std::to_string(handler.selection(list)));
  }
  int index = 0;
  if (words.size() == 3 && verb == "select" && parseList(words[1], list) &&
      parseInt(words[2], index)) {
    handler.select(list, index);
    return channel.sendLine("ok");
  }
  int32_t width = 0, height = 0;
  if (words.size() == 3 && verb == "banner" && parseInt(words[1], width) &&
      parseInt(words[2], height)) {
    RgbaImage image;
    if (banner && width > 0 && height > 0 && width <= kMaxBannerSide && height <= kMaxBannerSide) {
      image = banner(width, height);
    }
    // The size line promises an exact byte count. With fewer bytes the reader would wait for more,
    // and surplus ones would be read as the next line.
    const bool whole = image.width > 0 && image.height > 0 && image.width <= kMaxBannerSide &&
                       image.height <= kMaxBannerSide &&
                       image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
    if (!whole) return channel.sendLine("0 0");
    return channel.sendLine(std::to_string(image.width) + " " + std::to_string(image.height)) &&
           channel.sendBytes(image.pixels.data(), image.pixels.size());
  }
  return false;
}

// Any line other than these three exact texts gives nullopt, so a request is not mistaken for an
// outcome.
std::optional<SetupResult> setupOutcome(const std::string& line) {
  if (line == "done start") return SetupResult::Start;
  if (line == "done exit") return SetupResult::Exit;
  if (line == "done nodisplay") return SetupResult::NoDisplay;
  return std::nullopt;
}

std::string setupOutcomeLine(SetupResult result) {
  switch (result) {
    case SetupResult::Start:
      return "done start";
    case SetupResult::Exit:
      return "done exit";
    // Any result without its own case is sent as no display, so a new one needs a case here and a
    // line in setupOutcome.
    default:
      return "done nodisplay";
  }
}

}  // namespace halvik
