// What the scene's texture operators ask of their texture input: a GL texture to bind. The
// render library's operators provide it; declaring it here lets the scene library use them
// without depending on the render library, which sits above it.
#pragma once

#include <cstdint>

namespace halvik {

class TextureSource {
 public:
  // GL name of the colour texture holding the result, 0 while there is none.
  virtual uint32_t outputTexture() const = 0;

 protected:
  ~TextureSource() = default;
};

}  // namespace halvik
