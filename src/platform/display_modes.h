// The primary display's modes as the setup dialog lists them for fullscreen play. Asks SDL
// with its video subsystem started only for the question, so no window exists afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace halvik {

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  // Storage size of one pixel: 32 for the usual 8-bit-per-channel desktop formats whether or
  // not the fourth byte carries alpha (XRGB8888 counts as 32, as display drivers report it).
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;  // Hz; 0 when unknown
};

// Every mode of display 0 in the order the system gives them (refresh rates included, so a
// size may repeat). Empty when the video subsystem cannot start or reports no display.
std::vector<DisplayMode> primaryDisplayModes();

}  // namespace halvik
