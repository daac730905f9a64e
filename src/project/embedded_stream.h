// The project stream built into the player. Its definition is generated at build time from
// the text project in content/ (see content/CMakeLists.txt) into the halvik_content library.
#pragma once

#include <cstdint>
#include <span>

namespace halvik {

std::span<const uint8_t> embeddedProjectStream();

}  // namespace halvik
