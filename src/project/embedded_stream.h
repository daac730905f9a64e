// The project stream built into the player.
#pragma once

#include <cstdint>
#include <span>

namespace halvik {

std::span<const uint8_t> embeddedProjectStream();

}  // namespace halvik
