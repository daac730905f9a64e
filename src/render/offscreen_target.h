// OffscreenTarget: one render-to-texture destination on framebuffer objects, optionally
// multisampled and resolved into its textures with a blit.
#pragma once

#include <cstdint>

namespace halvik {

struct OffscreenTarget {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t framebuffer = 0;
  uint32_t colorTexture = 0;
  uint32_t depthRenderbuffer = 0;
  uint32_t depthTexture = 0;
  uint32_t colorRenderbuffer = 0;
  uint32_t multisampleFramebuffer = 0;
  int32_t samples = 0;
  bool linearFilter = true;
  bool hasDepth = false;
  int32_t useCount = 0;
};

}  // namespace halvik
