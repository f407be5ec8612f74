// What a line of text measures in a face at a font scale, shared by layout and drawing.
//
// A font scale of s pixels spans the face's descender to its ascender, so u font units
// are u * s / (ascent - descent) pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "captions/loaded_font.h"

namespace zuvo {

// Pixels per font unit at `font_px`; 0 for a face whose ascent does not exceed its descent.
float pixels_per_font_unit(const FontMetrics& metrics, float font_px);

struct PlacedGlyph {
  GlyphId glyph = 0;
  float origin_x = 0;  // pixels from the line's start
  bool has_outline = false;
};

// Glyphs left to right from x = 0: each advances the pen, and one with an outline is
// kerned against the last earlier glyph with an outline (so "A V" keeps its A-V pair
// across the blank space).
struct LineLayout {
  std::vector<PlacedGlyph> glyphs;
  float advance_px = 0;  // pen position after the last glyph
};

LineLayout layout_text_line(const LoadedFont& font, std::string_view text, float font_px);

// 0 for the empty text, else 1 plus the pen advance rounded up to a whole pixel.
std::uint32_t text_width(const LoadedFont& font, std::string_view text, float font_px);

// The height of the "H" glyph's pixel bounds drawn at the origin; 0 when "H" has no outline.
float rendered_capital_height(const LoadedFont& font, float font_px);

}  // namespace zuvo
