// DisplaySettings: the choices of the setup dialog (or the command line). The window, the
// timeline's frame size and the project's four settings operators consume them.
#pragma once

#include <cstdint>

namespace halvik {

struct DisplaySettings {
  int32_t multisampleCount = 2;  // 0, 2 or 4: the project's render targets
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  int32_t quality = 1;  // 0 low, 1 medium, 2 high
  bool fullscreen = true;
  float aspectRatio = 4.0f / 3.0f;  // 0x3FAAAAAB
  bool msLinear = true;
};

}  // namespace halvik
