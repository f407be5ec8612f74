// Typed titles: a card revealed character by character behind a cursor bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "captions/caption_font.h"
#include "captions/caption_plan.h"
#include "captions/caption_style_check.h"
#include "captions/rgba_image.h"

namespace zuvo {

// The card with every pixel at or right of `visible_edge` cleared, then a 2-pixel cursor bar
// filled opaque at the edge, clipped to the image.
RgbaImage typing_frame(const RgbaImage& card, std::uint32_t visible_edge, std::uint32_t cursor_top,
                       std::uint32_t cursor_height, RgbColor cursor_color);

// A typed card of n characters as n + 1 overlay states: frames "typing-{c}-{k}.png" written
// into `layer_folder`, sharing the first `typing_seconds`, then the full card until its end.
Result<std::vector<CaptionCard>> expand_typed_card(const CaptionCard& card, std::size_t card_index,
                                                   double typing_seconds, CaptionFont font,
                                                   const std::filesystem::path& layer_folder);

}  // namespace zuvo
