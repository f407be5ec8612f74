/*
 * Turns probed media facts into the upright picture's size and pixel shape, and converts that
 * picture between pixel shapes. Conversions change only the width, so the height carries through
 * untouched. A missing dimension is reported as an error before any shape is built.
 */
#include "video/frame_size.h"

#include <algorithm>
#include <cmath>

namespace zuvo {

std::string frame_size_text(FrameSize frame) {
  return std::to_string(frame.width) + ":" + std::to_string(frame.height);
}

Result<FrameSize> display_frame_size(const MediaInfo& info, std::string_view role) {
  if (!info.display_width) return Error("FFprobe omitted " + std::string(role) + " width");
  if (!info.display_height) return Error("FFprobe omitted " + std::string(role) + " height");
  return FrameSize{info.display_width->value, info.display_height->value};
}

PixelRatio upright_pixel_ratio(const MediaInfo& info) {
  return is_quarter_turn(info.display_rotation_degrees.value) ? info.pixel_ratio.turned() : info.pixel_ratio;
}

Result<PictureShape> display_picture_shape(const MediaInfo& info, std::string_view role) {
  return PictureShape{ZUVO_TRY(display_frame_size(info, role)), upright_pixel_ratio(info)};
}

std::uint64_t width_in_pixels_of(const PictureShape& shape, PixelRatio pixels) {
  // Equal shapes return the stored width untouched, with no rounding and no minimum applied.
  if (shape.pixels == pixels) return shape.size.width;
  // Floating point keeps the products from overflowing 64-bit integers. A width of 1440 at 4:3
  // becomes 1920 square pixels; 1000 square pixels become 937.5 at 16:15, rounded to 938.
  const long double width = static_cast<long double>(shape.size.width) * shape.pixels.num * pixels.den /
                            (static_cast<long double>(shape.pixels.den) * pixels.num);
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(width)));
}

// Works from the stored size and not from square_pixel_size, whose rounded width would shift the
// ratio.
double shown_aspect_ratio(const PictureShape& shape) {
  return static_cast<double>(shape.size.width) * shape.pixels.num /
         (static_cast<double>(shape.size.height) * shape.pixels.den);
}

FrameSize square_pixel_size(const PictureShape& shape) {
  return {width_in_pixels_of(shape, PixelRatio{}), shape.size.height};
}

}  // namespace zuvo
