/*
 * Decodes values at a cursor that moves forward through the byte span, and turns a bad read into
 * one stored error message. Fixed-size reads go through need() before they touch a byte; signed
 * words, floats and counts all build on readU32, so byte order is settled in one place. The `what`
 * text passed by callers ends up in the error message.
 */
#include "graph/stream_reader.h"

#include <cstdio>

namespace halvik {

bool StreamReader::need(size_t n, const char* what) {
  if (!ok()) return false;
  if (remaining() >= n) return true;
  fail(std::string("expected ") + what + ", found end of data");
  return false;
}

uint8_t StreamReader::readU8(const char* what) {
  if (!need(1, what)) return 0;
  return bytes_[cursor_++];
}

uint32_t StreamReader::readU32(const char* what) {
  if (!need(4, what)) return 0;
  const uint8_t* p = bytes_.data() + cursor_;
  cursor_ += 4;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

float StreamReader::readF32(const char* what) {
  return floatFromBits(readU32(what));
}

std::string StreamReader::readString(const char* what) {
  if (!ok()) return {};
  const uint8_t* begin = bytes_.data() + cursor_;
  const void* zero = std::memchr(begin, 0, remaining());
  if (zero == nullptr) {
    fail(std::string("expected ") + what + " ending in a zero byte, found end of data");
    return {};
  }
  // The length excludes the zero byte, hence the extra 1 when the cursor advances.
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - begin);
  std::string s(reinterpret_cast<const char*>(begin), length);
  cursor_ += length + 1;
  return s;
}

int32_t StreamReader::readCount(size_t minElementBytes, const char* what) {
  const size_t at = cursor_;
  const int32_t n = readI32(what);
  if (!ok() || n <= 0) return 0;
  // Multiplied in 64 bits so a huge count cannot wrap and pass. With 4-byte elements and 19 bytes
  // left, a count of 5 needs 20 and fails, reported at the count word itself.
  if (minElementBytes > 0 && static_cast<uint64_t>(n) * minElementBytes > remaining()) {
    char message[160];
    std::snprintf(message, sizeof message, "%s is %d, more than the %zu bytes left can hold", what,
                  n, remaining());
    fail(at, message);
    return 0;
  }
  return n;
}

void StreamReader::readBitmapSize(int32_t& width, int32_t& height) {
  const size_t at = cursor_;
  width = readI32("a bitmap width");
  height = readI32("a bitmap height");
  // Zero or negative sizes are passed on unchanged, even in strict mode, so callers must handle
  // them.
  if (!ok() || !strict_ || width <= 0 || height <= 0) return;
  if (int64_t(width) * int64_t(height) > kMaxUntrustedBitmapPixels) {
    fail(at, "bitmap size " + std::to_string(width) + "x" + std::to_string(height) +
                 " is larger than the 8192x8192 pixels a project may ask for");
  }
}

void StreamReader::fail(size_t offset, std::string_view message) {
  if (!ok()) return;
  errorOffset_ = offset;
  error_ = "offset " + std::to_string(offset) + ": " + std::string(message);
  // Leaves remaining() at 0 and atEnd() true, so loops that read until the end stop after a
  // failure.
  cursor_ = bytes_.size();
}

}  // namespace halvik
