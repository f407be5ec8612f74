/*
 * Turns a canvas into PNG bytes in memory and, for files, passes the finished bytes to the
 * new-file writer. Both the size checks and the compression come before any file work, so an image
 * that cannot be encoded leaves nothing on disk.
 */
#include "captions/png_writer.h"

#include <png.h>

#include <cstring>
#include <limits>
#include <vector>

#include "video/workspace/new_file_writer.h"

namespace zuvo {
namespace {

// Expects whole 4-byte pixels. The colours are copied unchanged rather than blended over a
// background, so a transparent pixel shows its stored colour.
std::vector<std::uint8_t> drop_alpha(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t at = 0; at < rgba.size(); at += 4) rgb.insert(rgb.end(), {rgba[at], rgba[at + 1], rgba[at + 2]});
  return rgb;
}

}  // namespace

Result<std::string> encode_png(const RgbaImage& image, PngChannels channels) {
  if (image.width() == 0 || image.height() == 0) {
    return Error("cannot encode an empty image as PNG", ErrorKind::invalid_input);
  }
  const unsigned channel_count = channels == PngChannels::rgba ? 4 : 3;
  // libpng takes the row stride as a signed 32-bit count, so width times channels must fit one: at
  // most 536870911 pixels for RGBA.
  if (image.width() > static_cast<std::uint32_t>(std::numeric_limits<png_int_32>::max()) / channel_count) {
    return Error("image is too wide for PNG: " + std::to_string(image.width()) + " pixels", ErrorKind::invalid_input);
  }
  // Declared outside the branch because `pixels` may point into it until the encoder has run.
  std::vector<std::uint8_t> rgb;
  const void* pixels = image.bytes().data();
  if (channels == PngChannels::rgb) {
    rgb = drop_alpha(image.bytes());
    pixels = rgb.data();
  }

  // libpng's simplified writer: no setjmp/longjmp crosses our frames, and it frees its own state.
  png_image description;
  std::memset(&description, 0, sizeof description);
  description.version = PNG_IMAGE_VERSION;
  description.width = image.width();
  description.height = image.height();
  description.format = channels == PngChannels::rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const auto row_stride = static_cast<png_int_32>(image.width() * channel_count);

  // Sized to libpng's upper bound so that one call is enough; `written` goes in as the capacity
  // and comes back as the real length, to which the string is then cut.
  std::string out(PNG_IMAGE_PNG_SIZE_MAX(description), '\0');
  png_alloc_size_t written = out.size();
  if (png_image_write_to_memory(&description, out.data(), &written, 0, pixels, row_stride, nullptr) == 0) {
    std::string message = description.message;
    png_image_free(&description);
    return Error("PNG encoding failed: " + message);
  }
  out.resize(written);
  return out;
}

Status write_png(const std::filesystem::path& path, const RgbaImage& image, PngChannels channels) {
  const std::string encoded = ZUVO_TRY(encode_png(image, channels));
  return write_new_file_synced(path, encoded);
}

}  // namespace zuvo
