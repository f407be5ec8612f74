// The shape of a picture's stored pixels: one pixel's width over its height as shown. PAL DV
// widescreen stores 720x576 pixels of 64:45 and is shown 16:9; HDV stores pixels of 4:3.
// FFprobe's `sample_aspect_ratio` is the one FFmpeg's filters see (the container's where it
// and the codec disagree), so reading it once serves every render. A composing render keeps
// its lead input's pixels and brings every other picture into them, so each is fitted by the
// shape it is shown at; review images and caption cards work in square pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/media/frame_size.h"

namespace zuvo {

struct MediaInfo;

struct PixelRatio {
  // Reduced.
  std::uint32_t num = 1;
  std::uint32_t den = 1;

  bool square() const { return num == den; }
  // The same pixels turned a quarter.
  PixelRatio turned() const { return {den, num}; }
  friend bool operator==(const PixelRatio&, const PixelRatio&) = default;
};

// FFprobe's "N:D", reduced. A stream that states none (the key absent, "N/A" or "0:1") is
// shown as stored: square. Other text that is not two counts is refused.
Result<PixelRatio> parse_pixel_ratio(std::optional<std::string_view> text);

// As `setsar` takes it: "1" for square pixels, else "64/45".
std::string pixel_ratio_text(PixelRatio ratio);

// As messages write it, as FFprobe does: "64:45", "1:1".
std::string pixel_ratio_label(PixelRatio ratio);

// Whether turning a picture by `degrees` swaps its sides (and its pixels' shape): 90, -90, 270.
inline bool is_quarter_turn(int degrees) { return ((degrees % 180) + 180) % 180 == 90; }

// The stored pixels' shape once the picture is upright: a quarter turn turns them too.
PixelRatio upright_pixel_ratio(const MediaInfo& info);

// A picture as displayed: its upright size in stored pixels, and their shape.
struct PictureShape {
  FrameSize size;
  PixelRatio pixels;
};

// The display size and upright_pixel_ratio; "FFprobe omitted <role> width" (or "height")
// where the probe left one out.
Result<PictureShape> display_picture_shape(const MediaInfo& info, std::string_view role);

// The width `shape` takes in pixels of `pixels`' shape, its height kept: the stored width
// times the one shape over the other, to the nearest pixel and at least one.
std::uint64_t width_in_pixels_of(const PictureShape& shape, PixelRatio pixels);

// Its width over its height as shown, exactly (DV widescreen's 720x576 at 64:45 is 16:9).
double shown_aspect_ratio(const PictureShape& shape);

// The picture in square pixels (DV widescreen's 720x576 is 1024x576).
FrameSize square_pixel_size(const PictureShape& shape);

// ",scale=W:H" that brings `picture` into pixels of `pixels`' shape (width_in_pixels_of, the
// height kept); nothing where its pixels already have that shape.
std::string pixel_shape_filter(const PictureShape& picture, PixelRatio pixels);

}  // namespace zuvo
