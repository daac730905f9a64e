// DisplaySettings: the choices of the setup dialog (or the command line). The window, the
// timeline's frame size and the project's four settings operators consume them.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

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

// An aspect ratio the player offers, by the name the dialog and the options give it.
struct AspectRatio {
  std::string_view name;
  float value;  // width / height as float32
};

// In the dialog's order: 4:3, 5:4, 16:9, 16:10 (float32 0x3FAAAAAB, 0x3FA00000, 0x3FE38E39,
// 0x3FCCCCCD).
inline constexpr std::array<AspectRatio, 4> kAspectRatios{{
    {"4:3", 4.0f / 3.0f},
    {"5:4", 5.0f / 4.0f},
    {"16:9", 16.0f / 9.0f},
    {"16:10", 16.0f / 10.0f},
}};

// The offered aspect ratio nearest to a width x height picture, by the ratio of the ratios
// (a size as much wider than 16:9 as 4:3 is narrower than 5:4 is as far from it); the first
// in list order on a tie, 4:3 for a size without area.
inline const AspectRatio& nearestAspectRatio(int32_t width, int32_t height) {
  const AspectRatio* best = &kAspectRatios[0];
  if (width <= 0 || height <= 0) return *best;
  const double ratio = std::log(double(width) / double(height));
  double bestDistance = INFINITY;
  for (const AspectRatio& aspect : kAspectRatios) {
    const double distance = std::fabs(ratio - std::log(double(aspect.value)));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &aspect;
    }
  }
  return *best;
}

// The offered aspect ratio of that name, or null.
inline const AspectRatio* aspectRatioNamed(std::string_view name) {
  for (const AspectRatio& aspect : kAspectRatios) {
    if (aspect.name == name) return &aspect;
  }
  return nullptr;
}

}  // namespace halvik
