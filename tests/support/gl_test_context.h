// A headless GL context shared by the GL tests of one test executable (EGL pbuffer on
// Mesa's llvmpipe), and pixel read-back helpers.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "core/value_types.h"

namespace halvik::test {

constexpr int kGlTestWidth = 256;
constexpr int kGlTestHeight = 256;

// Makes the shared context current (creating it on first use) and resets the viewport to
// the whole pbuffer and framebuffer 0. Fails the calling test when no context can be made.
bool useGlTestContext();

// Reads the bound read framebuffer's pixel at (x, y), y from the bottom as GL counts it.
Color readPixel(int x, int y);
// Reads a w x h block, rows bottom first as GL returns them.
std::vector<Color> readPixels(int x, int y, int w, int h);

// GL objects alive in the current context, found by name (Mesa gives small integers).
struct GlObjectCounts {
  int textures = 0, framebuffers = 0, programs = 0, shaders = 0;
  int total() const { return textures + framebuffers + programs + shaders; }
  bool operator==(const GlObjectCounts&) const = default;
};
GlObjectCounts countGlObjects();

inline void PrintTo(const GlObjectCounts& n, std::ostream* out) {
  *out << n.textures << " textures, " << n.framebuffers << " framebuffers, " << n.programs
       << " programs, " << n.shaders << " shaders";
}

}  // namespace halvik::test
