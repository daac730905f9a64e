// The project stream built into the player: until the demo's content is compiled into it,
// a minimal valid stream: no loading-screen graph (the plain loading bar shows), an empty
// main graph, no tracks and no settings operators.
#include "project/embedded_stream.h"

namespace halvik {

namespace {
// Little-endian uint32 words.
constexpr uint8_t kStream[] = {
    0xF8, 0x18, 0x07, 0x00,  // magic 465144
    0x00, 0x00, 0x00, 0x00,  // loading graph: no roots
    0x00, 0x00, 0x00, 0x00,  // loading connections: none
    0x20, 0x00, 0x00, 0x00,  // stream length: 32 bytes
    0x00, 0x00, 0x00, 0x00,  // main graph: no roots
    0x00, 0x00, 0x00, 0x00,  // main connections: none
    0x00, 0x00, 0x00, 0x00,  // track block: ends at once
    0x00, 0x00, 0x00, 0x00,  // settings block: none
};
static_assert(sizeof kStream == 32);
}  // namespace

std::span<const uint8_t> embeddedProjectStream() {
  return kStream;
}

}  // namespace halvik
