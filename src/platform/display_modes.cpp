// Display-mode enumeration through SDL (see display_modes.h).
#include "platform/display_modes.h"

#include <SDL.h>

namespace halvik {

namespace {

// SDL names 8-bit-per-channel formats without alpha "24 bits per pixel" although they take
// four bytes; what the dialog asks is the storage size, so packed formats count in whole
// bytes. Formats narrower than a byte (palettes) and FourCC formats keep SDL's own bit count.
int32_t storageBitsPerPixel(Uint32 format) {
  if (SDL_ISPIXELFORMAT_FOURCC(format)) return 0;
  const int bytes = SDL_BYTESPERPIXEL(format);
  if (bytes > 0 && SDL_BITSPERPIXEL(format) >= 8) return bytes * 8;
  return SDL_BITSPERPIXEL(format);
}

}  // namespace

std::vector<DisplayMode> primaryDisplayModes() {
  std::vector<DisplayMode> modes;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
    modes.push_back({mode.w, mode.h, storageBitsPerPixel(mode.format), mode.refresh_rate});
  }
  // Reference-counted: this undoes only our own start, so a caller that already runs the
  // video subsystem keeps it.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return modes;
}

}  // namespace halvik
