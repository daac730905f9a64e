// StreamReader / StreamWriter: little-endian access to a project stream held in memory.
//
// The reader works on a byte span of known length and never reads past its end. The first
// failure (a read past the end, a count that cannot fit, a bad value reported by a caller)
// is kept with its byte offset; later reads return zeros and change nothing, so a loader
// can read on and check `ok()` at convenient points. A valid stream never fails.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvik {

class StreamReader {
 public:
  explicit StreamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return error_.empty(); }
  // "offset N: message", empty while ok.
  const std::string& error() const { return error_; }
  size_t errorOffset() const { return errorOffset_; }

  size_t cursor() const { return cursor_; }
  void setCursor(size_t cursor) { cursor_ = cursor <= bytes_.size() ? cursor : bytes_.size(); }
  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - cursor_; }
  bool atEnd() const { return cursor_ >= bytes_.size(); }
  std::span<const uint8_t> bytes() const { return bytes_; }

  // Untrusted input (files given by users) gets extra consistency checks in a few loaders
  // (stored scenes); the embedded stream keeps the engine's plain behaviour.
  bool strict() const { return strict_; }
  void setStrict(bool strict) { strict_ = strict; }

  uint8_t readU8(const char* what);
  uint32_t readU32(const char* what);
  int32_t readI32(const char* what) { return static_cast<int32_t>(readU32(what)); }
  float readF32(const char* what);
  // Bytes up to a zero byte; the cursor moves past the zero.
  std::string readString(const char* what);

  // Reads a signed count (0 or less means none, returned as 0) and checks that count
  // elements of at least minElementBytes each can still fit in the stream.
  int32_t readCount(size_t minElementBytes, const char* what);
  // The word just read, as stored (readCount turns negative words into 0); call only
  // after a successful read of at least four bytes.
  int32_t wordBefore() const {
    const uint8_t* p = bytes_.data() + cursor_ - 4;
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
  }

  // Reads a bitmap size record (int32 width, int32 height). Files given by users may not ask
  // for more than kMaxUntrustedBitmapPixels pixels: a larger size would only exhaust memory.
  static constexpr int64_t kMaxUntrustedBitmapPixels = int64_t(8192) * 8192;
  void readBitmapSize(int32_t& width, int32_t& height);

  // Records a failure at the given offset (the first failure wins).
  void fail(size_t offset, std::string_view message);
  void fail(std::string_view message) { fail(cursor_, message); }

 private:
  bool need(size_t n, const char* what);

  std::span<const uint8_t> bytes_;
  size_t cursor_ = 0;
  std::string error_;
  size_t errorOffset_ = 0;
  bool strict_ = false;
};

class StreamWriter {
 public:
  void writeU8(uint8_t v) { bytes_.push_back(v); }
  void writeU32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void writeI32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }
  void writeF32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    writeU32(bits);
  }
  void writeString(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
  }
  void patchU32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

inline float floatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline uint32_t bitsFromFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

}  // namespace halvik
