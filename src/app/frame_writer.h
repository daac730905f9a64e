// PNG files of exported frames (libpng), written through platform/output_file.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvik {

// Encodes w x h RGBA pixels, top row first, as an 8-bit RGBA PNG into png. On failure
// returns false and error says why.
bool encodePng(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& png,
               std::string& error);

// Writes them as a PNG file to path as every output is written (writeOutputFile: an old file
// stays until the new one is whole). On failure returns false and error says why, naming
// path.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba,
              std::string& error);

}  // namespace halvik
