/*
 * Decodes a PNG in libpng's two steps: the header first, which fills in width and height, then the
 * pixels into a packed scratch buffer that is copied one by one into the canvas.
 */
#include "captions/png_reader.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace zuvo {

Result<RgbaImage> read_png_file(const std::filesystem::path& path) {
  // libpng's simplified reader: no setjmp/longjmp crosses our frames.
  png_image description;
  std::memset(&description, 0, sizeof description);
  description.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&description, path.c_str()) == 0) {
    std::string message = description.message;
    png_image_free(&description);
    return Error(std::move(message));
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from format, width and
  // height: a 2 by 3 image needs 24 bytes.
  description.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(description));
  // A row stride of 0 means rows without padding, which the index arithmetic below relies on.
  if (png_image_finish_read(&description, nullptr, pixels.data(), 0, nullptr) == 0) {
    std::string message = description.message;
    png_image_free(&description);
    return Error(std::move(message));
  }
  RgbaImage image(description.width, description.height);
  for (std::uint32_t y = 0; y < description.height; ++y) {
    for (std::uint32_t x = 0; x < description.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * description.width + x) * 4;
      image.set_pixel(x, y, {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]});
    }
  }
  return image;
}

}  // namespace zuvo
