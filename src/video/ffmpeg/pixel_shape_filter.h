// Renders that join or lay pictures of different pixel shapes bring each into the output's
// pixels before fitting it, so it is fitted by the shape it is shown at.
#pragma once

#include <string>

#include "video/frame_size.h"

namespace zuvo {

// ",scale=W:H" that brings `picture` into pixels of `pixels`' shape (width_in_pixels_of, the
// height kept); nothing where its pixels already have that shape.
std::string pixel_shape_filter(const PictureShape& picture, PixelRatio pixels);

}  // namespace zuvo
