// PNG files of exported frames (see frame_writer.h).
#include "app/frame_writer.h"

#include <png.h>

#include <cstring>

namespace halvik {

// Describes the caller's pixels to libpng's simplified API and writes them in one call; the zero
// row stride means tightly packed rows, and the failure message is copied out before
// png_image_free.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba,
              std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) == 0) {
    error = "png: " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace halvik
