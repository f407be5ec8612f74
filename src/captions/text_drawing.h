// Draws one line of text onto an RGBA canvas.
#pragma once

#include <cstdint>
#include <string_view>

#include "captions/loaded_font.h"
#include "captions/rgba_image.h"

namespace zuvo {

// The line's first glyph origin is at x and its top at y, so its baseline is y plus the
// ascent at `font_px`. Glyphs sit where text_width measured them. Each covered pixel is
// blended source-over with the colour at alpha floor(coverage * colour alpha); pixels
// outside the canvas are skipped.
void draw_text_line(RgbaImage& canvas, const LoadedFont& font, std::string_view text, float font_px,
                    std::int64_t x, std::int64_t y, Rgba colour);

}  // namespace zuvo
