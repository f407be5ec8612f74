/*
 * Writes the filter with a leading comma, to be appended to an existing chain.
 */
#include "video/ffmpeg/pixel_shape_filter.h"

namespace zuvo {

std::string pixel_shape_filter(const PictureShape& picture, PixelRatio pixels) {
  if (picture.pixels == pixels) return "";
  return ",scale=" + frame_size_text({width_in_pixels_of(picture, pixels), picture.size.height});
}

}  // namespace zuvo
