// The font scale a caption text fits its card at: the requested scale, or where the style
// allows, a smaller one no lower than the shrink floor, found in at most eight tries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "captions/caption_style.h"

namespace zuvo {

// min(max(round(H × 0.02), 8), s0) when the style may shrink (fit_policy "shrink", or
// neither fit_policy nor font_size set); otherwise s0, so the font is never reduced.
float caption_shrink_floor(const CaptionStyle& style, float requested_px, std::uint32_t frame_height);

struct CaptionScaleLimits {
  float requested_px = 0;
  float shrink_floor_px = 0;
  // The custom soft shadow's reach; the padding is never below it.
  std::int64_t shadow_extent = 0;
  std::int64_t max_width = 0;  // the card's, padding included
};

struct FittedCaptionScale {
  float font_px = 0;
  std::int64_t padding = 0;
  std::int64_t available = 0;  // max_width - 2 × padding: the room for a line
};

// `widest_word_px` measures the text's widest word at a scale. None: the text cannot fit.
std::optional<FittedCaptionScale> fit_caption_scale(const CaptionScaleLimits& limits,
                                                    const std::function<std::uint32_t(float)>& widest_word_px);

}  // namespace zuvo
