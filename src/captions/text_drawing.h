// Draws one line of text onto an RGBA canvas.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "captions/loaded_font.h"
#include "captions/rgba_image.h"

namespace zuvo {

// A line rasterised once with its top-left at (0, 0): the coverage of each glyph with an
// outline, in line order. Drawn at whole-pixel offsets, it is the same line placed there.
struct LineCoverage {
  std::vector<GlyphCoverage> glyphs;
};

// The smallest box holding every glyph of the line; all zero for a line without glyphs.
PixelBounds line_coverage_bounds(const LineCoverage& line);

// The line's first glyph origin is at x = 0 and its top at y = 0, so its baseline is the
// ascent at `font_px`. Glyphs sit where text_width measured them.
LineCoverage rasterize_text_line(const LoadedFont& font, std::string_view text, float font_px);

// Each covered pixel of the line moved by (x, y) is blended source-over with the colour at
// alpha floor(coverage * colour alpha), glyph by glyph; pixels outside the canvas are skipped.
void blend_line_coverage(RgbaImage& canvas, const LineCoverage& line, std::int64_t x, std::int64_t y, Rgba colour);

// The line with its top-left at (x, y): rasterize_text_line then blend_line_coverage.
void draw_text_line(RgbaImage& canvas, const LoadedFont& font, std::string_view text, float font_px,
                    std::int64_t x, std::int64_t y, Rgba colour);

}  // namespace zuvo
