// A frame shown on a drawable area of another size with its proportions kept: fullscreen
// where the display has no mode of the chosen size (or cannot switch modes at all) shows the
// demo as large as it fits, centred, with black bars on the two other sides.
#pragma once

#include <cstdint>

#include "platform/render_surface.h"

namespace halvik {

// A rectangle of the drawable area in pixels, from its bottom left as GL counts.
struct FrameRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const FrameRect&) const = default;
};

// The largest rectangle with the proportions of `frame` inside `area`, centred (whole
// pixels; the bars of an odd remainder differ by one pixel). The whole area when the
// proportions are the same; empty when either size is.
FrameRect fitFrame(SurfaceSize frame, SurfaceSize area);

// Moves a frame drawn at the bottom left of the window's back buffer (in rect's size) to
// rect, and paints the rest of the `area` black. One texture, kept between frames; GL state
// is left as it was. Needs a current context.
class FramePlacer {
 public:
  FramePlacer() = default;
  ~FramePlacer();
  FramePlacer(const FramePlacer&) = delete;
  FramePlacer& operator=(const FramePlacer&) = delete;

  void place(const FrameRect& rect, SurfaceSize area);

 private:
  uint32_t texture_ = 0;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
};

}  // namespace halvik
