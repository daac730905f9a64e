// PNG files of exported frames (libpng).
#pragma once

#include <cstdint>
#include <string>

namespace halvik {

// Writes w x h RGBA pixels, top row first, as an 8-bit RGBA PNG. On failure returns false
// and error says why.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba,
              std::string& error);

}  // namespace halvik
