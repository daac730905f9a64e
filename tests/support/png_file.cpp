/*
 * Decodes a PNG file into 8-bit RGBA with libpng's simplified API, giving an empty Png when the
 * header or the pixels cannot be read.
 */
#include "support/png_file.h"

#include <png.h>

#include <cstring>

namespace halvik::test {

Png readPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return png;
  image.format = PNG_FORMAT_RGBA;
  png.width = int(image.width);
  png.height = int(image.height);
  png.rgba.resize(PNG_IMAGE_SIZE(image));
  // A fresh Png drops the size and buffer already set.
  if (png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr) == 0) return {};
  return png;
}

}  // namespace halvik::test
