// Resampling of RGBA canvases.
#pragma once

#include <cstdint>

#include "captions/rgba_image.h"

namespace zuvo {

// `image` resized to exactly `width` x `height` (both at least 1), whatever its aspect
// ratio, with a triangle (linear) filter that widens when shrinking so every source
// pixel contributes. Each direction is resampled on its own; channels are straight, so
// callers pass opaque images (video frames).
RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace zuvo
