/*
 * Searches downward from the requested font scale for one at which the widest word fits the card.
 * caption_shrink_floor sets the lower limit; fit_caption_scale then measures, works out the
 * padding that goes with the scale, and derives the next scale from how far the word overran.
 */
#include "captions/caption_scale_fitting.h"

#include <algorithm>
#include <cmath>

namespace zuvo {
namespace {

constexpr int kMaxScalesTried = 8;
constexpr std::int64_t kMinCardPadding = 8;

}  // namespace

float caption_shrink_floor(const CaptionStyle& style, float requested_px, std::uint32_t frame_height) {
  const bool may_shrink = style.fit_policy ? *style.fit_policy == FontFitPolicy::shrink : !style.font_size;
  if (!may_shrink) return requested_px;
  // Height 1080 gives round(21.6) = 22; height 360 gives 7, which is raised to 8.
  const auto floor_px = std::max<long long>(std::llround(frame_height * 0.02), 8);
  return std::min(static_cast<float>(floor_px), requested_px);
}

std::optional<FittedCaptionScale> fit_caption_scale(const CaptionScaleLimits& limits,
                                                    const std::function<std::uint32_t(float)>& widest_word_px) {
  float s = limits.requested_px;
  for (int attempts = 0;;) {
    // s × 0.36 in 32 bits: the rounding boundary depends on it.
    const std::int64_t pad =
        std::max({std::max<std::int64_t>(std::llround(s * 0.36f), 0), kMinCardPadding, limits.shadow_extent});
    const std::int64_t available = std::max<std::int64_t>(limits.max_width - 2 * pad, 0);
    const std::uint32_t widest = widest_word_px(s);
    // The first test rejects a card that is all padding, where a widest word of 0 would otherwise
    // pass.
    if (limits.max_width > 2 * pad && widest <= available) return FittedCaptionScale{s, pad, available};
    if (s <= limits.shrink_floor_px) return std::nullopt;
    // Avoids dividing by zero when nothing was measured and the padding took the whole width.
    const float ratio = widest == 0 ? 0.8f : static_cast<float>(available) / static_cast<float>(widest);
    // With s = 100, 400 available and a word of 500, the ratio 0.8 gives 78.4. A near miss still
    // drops by a tenth, so the few tries are not spent on tiny steps.
    s = std::max(std::min(s * ratio * 0.98f, s * 0.9f), limits.shrink_floor_px);
    if (++attempts == kMaxScalesTried) return std::nullopt;
  }
}

}  // namespace zuvo
