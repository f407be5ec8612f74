// Draws one caption card as an RGBA PNG image of exactly the card's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "captions/caption_style_check.h"
#include "captions/loaded_font.h"

namespace zuvo {

// The active spoken word: its index among the card's whitespace-separated words.
struct CaptionHighlight {
  std::size_t word_index = 0;
  RgbColor color;
};

struct CaptionCardText {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t padding = 0;
  std::uint32_t line_height = 0;
  std::vector<std::string> lines;
  // Each line's text width at `font_px`.
  std::vector<std::uint32_t> line_widths;
  float font_px = 0;
  RgbColor text_color;
};

// round(outline_px) when the style sets it, else clamp(round(s / 28), 1, 5); halves away from zero.
std::uint32_t caption_outline_width(const ResolvedCaptionStyle& style, float font_px);
// clamp(round(s / 18), 2, 8).
std::int64_t hard_shadow_offset(float font_px);

// Bottom to top: the card background, the soft shadow, then per line its hard shadow,
// outline, fill and highlight. `style` has its outline and soft-shadow pixels already at
// the frame's width. Writes a new file at `path` and never replaces one.
Status draw_caption_text(const std::filesystem::path& path, const CaptionCardText& card, const LoadedFont& face,
                         const ResolvedCaptionStyle& style, const std::optional<CaptionHighlight>& highlight);

}  // namespace zuvo
