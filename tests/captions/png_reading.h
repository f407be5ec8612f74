// Decodes a PNG file with libpng for tests that check what a writer produced.
#pragma once

#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "captions/rgba_image.h"

namespace zuvo::testing {

// When ok is false, message holds libpng's reason and image stays 0 by 0. has_alpha may already be
// set if only the second read step failed.
struct DecodedPng {
  bool ok = false;
  std::string message;
  bool has_alpha = false;
  RgbaImage image{0, 0};
};

inline DecodedPng read_png_file(const std::filesystem::path& path) {
  DecodedPng out;
  png_image description;
  // libpng expects the structure zeroed, with only the version set, before the first call.
  std::memset(&description, 0, sizeof description);
  description.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&description, path.c_str()) == 0) {
    out.message = description.message;
    return out;
  }
  // Must be read before the next line overwrites format with RGBA, which would make every file
  // appear to have alpha.
  out.has_alpha = (description.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  description.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(description));
  if (png_image_finish_read(&description, nullptr, pixels.data(), 0, nullptr) == 0) {
    out.message = description.message;
    png_image_free(&description);
    return out;
  }
  out.image = RgbaImage(description.width, description.height);
  for (std::uint32_t y = 0; y < description.height; ++y) {
    for (std::uint32_t x = 0; x < description.width; ++x) {
      // Widened before multiplying so that large images do not overflow 32 bits.
      const std::size_t at = (static_cast<std::size_t>(y) * description.width + x) * 4;
      out.image.set_pixel(x, y, {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]});
    }
  }
  out.ok = true;
  return out;
}

}  // namespace zuvo::testing
