// Linked only into the portable build's programs (HALVIK_PORTABLE), whose C++ runtime is
// linked in. Built on glibc 2.36, that runtime's random_device calls arc4random, which glibc
// only has since 2.36, and every program would need glibc 2.36 for it, whether it draws a
// random number or not. This arc4random, which the linker prefers to the C library's, draws
// from getrandom (glibc 2.25) instead, so the programs run on glibc 2.35 (Ubuntu 22.04).
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" __attribute__((visibility("hidden"))) uint32_t arc4random() {
  uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got > 0) {
      filled += size_t(got);
    } else if (got < 0 && errno != EINTR) {
      // As glibc's own arc4random: no randomness at all is not a state to go on from.
      std::abort();
    }
  }
  return value;
}
