// The asymmetric picture every output path is checked with: four coloured quadrants drawn
// through a layer (left half of the frame) and through a textured plane in an offscreen
// target (right half), from tests/support/fixtures/quadrants.yaml. The colours below are
// stated by hand from the fixture: a path that mirrors, flips or swaps the halves of the
// picture fails and says which sample went wrong.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace halvik::test {

inline std::filesystem::path quadrantsProject() {
  const char* dir = std::getenv("HALVIK_SOURCE_DIR");
  return std::filesystem::path(dir != nullptr ? dir : ".") /
         "tests/support/fixtures/quadrants.yaml";
}

struct QuadrantSample {
  const char* where;
  float x, y;  // the sample's centre as a share of the frame's width and height
  uint8_t r, g, b;
};

// The layer shows the bitmap as stored (red top left); the plane, stood up and turned to
// face the camera, shows it upside down (blue top left).
inline constexpr QuadrantSample kQuadrantSamples[] = {
    {"layer, top left", 0.125f, 0.25f, 255, 0, 0},
    {"layer, top right", 0.375f, 0.25f, 0, 255, 0},
    {"layer, bottom left", 0.125f, 0.75f, 0, 0, 255},
    {"layer, bottom right", 0.375f, 0.75f, 255, 255, 255},
    {"plane, top left", 0.625f, 0.25f, 0, 0, 255},
    {"plane, top right", 0.875f, 0.25f, 255, 255, 255},
    {"plane, bottom left", 0.625f, 0.75f, 255, 0, 0},
    {"plane, bottom right", 0.875f, 0.75f, 0, 255, 0},
};

// Checks a frame of width x height pixels at (left, top) in a picture whose rows are
// rowBytes apart, channels bytes a pixel (3 or 4), rows top first. tolerance allows for
// lossy video.
inline void expectQuadrants(const std::string& path, const uint8_t* pixels, int left, int top,
                            int width, int height, size_t rowBytes, int channels,
                            int tolerance = 8) {
  for (const QuadrantSample& s : kQuadrantSamples) {
    const int x = left + int(s.x * float(width));
    const int y = top + int(s.y * float(height));
    const uint8_t* p = pixels + size_t(y) * rowBytes + size_t(x) * size_t(channels);
    const bool near = std::abs(int(p[0]) - s.r) <= tolerance &&
                      std::abs(int(p[1]) - s.g) <= tolerance &&
                      std::abs(int(p[2]) - s.b) <= tolerance;
    EXPECT_TRUE(near) << path << ": " << s.where << " (" << x << ", " << y << ") is " << int(p[0])
                      << ", " << int(p[1]) << ", " << int(p[2]) << "; expected " << int(s.r) << ", "
                      << int(s.g) << ", " << int(s.b);
  }
}

}  // namespace halvik::test
