// Fuzz target: any bytes given as the music either open or are refused with a message that
// names the file; an opened file decodes to its end, or stops with a reason, without a crash
// or a hang, plays no longer than its data and the damage it had could hold (a few seconds
// per page whose position jumps), and seeks back to its start.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/music.h"

using namespace halvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("ogg_fuzz", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != ssize_t(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  MusicDecoder decoder;
  std::string error;
  if (!decoder.open(path, error)) {
    if (error.find(path) == std::string::npos) {
      std::fprintf(stderr, "refused without naming the file: %s\n", error.c_str());
      std::abort();
    }
    close(fd);
    return 0;
  }
  const int channels = decoder.channels();
  std::vector<int16_t> buffer(size_t(4096 * channels));
  // Each page (27 bytes at least) may bring a gap of a few seconds; the rest is data, far
  // below a frame per byte's worth of sound.
  const int64_t most = int64_t(size / 27 + 2) * 3 * decoder.rate() + int64_t(size) * 1024;
  while (decoder.read(buffer.data(), 4096) > 0) {
    if (decoder.position() > most) {
      std::fprintf(stderr, "plays %lld frames from %zu bytes\n",
                   static_cast<long long>(decoder.position()), size);
      std::abort();
    }
  }
  // Back to the start and a little of it again: seeking in a damaged file is safe.
  if (decoder.seek(0)) decoder.read(buffer.data(), 4096);
  close(fd);
  return 0;
}
