// The shape of a picture's stored pixels: one pixel's width over its height as shown. PAL DV
// widescreen stores 720x576 pixels of 64:45 and is shown 16:9; HDV stores pixels of 4:3.
// FFprobe's `sample_aspect_ratio` is the one FFmpeg's filters see (the container's where it
// and the codec disagree), so reading it once serves every render.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvo {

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

}  // namespace zuvo
