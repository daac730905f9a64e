// Reading PNG files that the player and the tool write, for checks of their pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvik::test {

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top first; empty when the file could not be read
};

Png readPng(const std::string& path);

}  // namespace halvik::test
