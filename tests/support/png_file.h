// Reading PNG files that the player and the tool write, for checks of their pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvik::test {

// An 8-bit RGBA PNG file as read back.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top first; empty when the file could not be read
  const uint8_t* at(int x, int y) const {
    return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  }
};

Png readPng(const std::string& path);

}  // namespace halvik::test
