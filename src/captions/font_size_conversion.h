// Turns a caption style's requested size into a font scale for one output frame height.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "captions/caption_font_size.h"
#include "captions/loaded_font.h"

namespace zuvo {

// The legacy size when a style sets neither member: 7 percent of the frame height.
inline constexpr double kDefaultFontSizePercent = 7.0;

struct RequestedFontScale {
  float font_px = 0;
  // Only for a size in a unit: the capital-H height the scale was chosen to give.
  std::optional<float> target_capital_height_px;
};

// `font_size` (a unit size) wins over `font_size_percent` (the legacy size); the style
// check refuses a style that sets both before this runs.
Result<RequestedFontScale> requested_font_scale(const FontMetrics& metrics,
                                                const std::optional<CaptionFontSize>& font_size,
                                                std::optional<double> font_size_percent,
                                                std::uint32_t frame_height);

}  // namespace zuvo
