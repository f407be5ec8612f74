// The picture size a composing render (B-roll, transitions, captions) writes: its lead
// input's size as displayed, after the rotation metadata, in its stored pixels, whose shape
// it keeps; and that picture in square pixels, as a viewer sees it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/media_info.h"
#include "video/pixel_ratio.h"

namespace zuvo {

struct FrameSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// "W:H", as scale, crop and pad take it.
std::string frame_size_text(FrameSize frame);

// The display size, or "FFprobe omitted <role> width" / "... height" when the probe left one out.
Result<FrameSize> display_frame_size(const MediaInfo& info, std::string_view role);

// The stored pixels' shape once the picture is upright: a quarter turn turns them too.
PixelRatio upright_pixel_ratio(const MediaInfo& info);

// A picture as displayed: its upright size in stored pixels, and their shape.
struct PictureShape {
  FrameSize size;
  PixelRatio pixels;
};

// display_frame_size (with its errors) and upright_pixel_ratio.
Result<PictureShape> display_picture_shape(const MediaInfo& info, std::string_view role);

// The width `shape` takes in pixels of `pixels`' shape, its height kept: the stored width
// times the one shape over the other, to the nearest pixel and at least one.
std::uint64_t width_in_pixels_of(const PictureShape& shape, PixelRatio pixels);

// Its width over its height as shown, exactly (DV widescreen's 720x576 at 64:45 is 16:9).
double shown_aspect_ratio(const PictureShape& shape);

// The picture in square pixels (DV widescreen's 720x576 is 1024x576).
FrameSize square_pixel_size(const PictureShape& shape);

}  // namespace zuvo
