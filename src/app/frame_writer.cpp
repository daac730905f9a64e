// PNG files of exported frames (see frame_writer.h).
#include "app/frame_writer.h"

#include <png.h>

#include <cstring>

#include "platform/output_file.h"

namespace halvik {

// Turns RGBA pixels into PNG bytes with libpng's simplified API and hands them to the output file
// writer. encodePng works in memory, so writePng touches the path only after the whole image has
// been encoded.
bool encodePng(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& png,
               std::string& error) {
  png_image image;
  // Zeroing also leaves the opaque pointer null, which libpng requires before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) == 0) {
    error = std::string("png: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png.resize(size);
  // The row stride of 0 means rows packed without gaps, width * 4 bytes each.
  if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr) == 0) {
    error = std::string("png: ") + image.message;
    png_image_free(&image);
    return false;
  }
  // Cuts the buffer to the bytes actually written.
  png.resize(size);
  return true;
}

bool writePng(const std::string& path, int width, int height, const uint8_t* rgba,
              std::string& error) {
  std::vector<uint8_t> png;
  if (!encodePng(width, height, rgba, png, error)) {
    error = path + ": " + error;
    return false;
  }
  return writeOutputFile(path, png, error);
}

}  // namespace halvik
