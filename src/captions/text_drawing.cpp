/*
 * Rasterises a line of text into one coverage mask per glyph, then blends those masks in a colour
 * onto an RGBA canvas. Glyph positions come from layout_text_line, and the masks are made for a
 * line at the origin, so one rasterised line can be blended repeatedly at different offsets.
 */
#include "captions/text_drawing.h"

#include <algorithm>

#include "captions/text_metrics.h"

namespace zuvo {
namespace {

constexpr unsigned kFullCoverage = 255;

void blend_glyph_coverage(RgbaImage& canvas, const GlyphCoverage& glyph, std::int64_t x, std::int64_t y,
                          Rgba colour) {
  // Only the rows and columns that land on the canvas are visited.
  const std::int64_t left = glyph.bounds.left + x;
  const std::int64_t top = glyph.bounds.top + y;
  // A glyph 10 wide with left at -3 starts at column 3; with left at 95 on a canvas 100 wide it
  // stops before column 5. Wholly outside, the range is empty.
  const std::int64_t first_column = std::max<std::int64_t>(0, -left);
  const std::int64_t last_column = std::min<std::int64_t>(glyph.width(), canvas.width() - left);
  const std::int64_t first_row = std::max<std::int64_t>(0, -top);
  const std::int64_t last_row = std::min<std::int64_t>(glyph.height(), canvas.height() - top);
  for (std::int64_t row = first_row; row < last_row; ++row) {
    for (std::int64_t column = first_column; column < last_column; ++column) {
      const unsigned coverage = glyph.coverage[static_cast<std::size_t>(row * glyph.width() + column)];
      if (coverage == 0) continue;
      Rgba source = colour;
      // Integer division rounds down: coverage 128 with alpha 200 gives 25600 / 255 = 100.
      source.a = static_cast<std::uint8_t>(coverage * colour.a / kFullCoverage);
      canvas.blend_pixel(left + column, top + row, source);
    }
  }
}

}  // namespace

LineCoverage rasterize_text_line(const LoadedFont& font, std::string_view text, float font_px) {
  const float k = pixels_per_font_unit(font.metrics(), font_px);
  const float baseline = font.metrics().ascent * k;
  LineCoverage line;
  for (const PlacedGlyph& placed : layout_text_line(font, text, font_px).glyphs) {
    if (!placed.has_outline) continue;
    auto glyph = font.rasterize(placed.glyph, k, placed.origin_x, baseline);
    // A glyph that yields no coverage is left out without shifting the others, whose origins are
    // already fixed by the layout.
    if (glyph) line.glyphs.push_back(std::move(*glyph));
  }
  return line;
}

PixelBounds line_coverage_bounds(const LineCoverage& line) {
  if (line.glyphs.empty()) return {};
  // Starting from a real glyph box matters: an all-zero box would pull the origin into the union.
  PixelBounds out = line.glyphs.front().bounds;
  for (const GlyphCoverage& glyph : line.glyphs) {
    out.left = std::min(out.left, glyph.bounds.left);
    out.top = std::min(out.top, glyph.bounds.top);
    out.right = std::max(out.right, glyph.bounds.right);
    out.bottom = std::max(out.bottom, glyph.bounds.bottom);
  }
  return out;
}

void blend_line_coverage(RgbaImage& canvas, const LineCoverage& line, std::int64_t x, std::int64_t y, Rgba colour) {
  // Where neighbouring glyphs overlap, a pixel is blended twice, so a translucent colour comes out
  // denser there.
  for (const GlyphCoverage& glyph : line.glyphs) blend_glyph_coverage(canvas, glyph, x, y, colour);
}

void draw_text_line(RgbaImage& canvas, const LoadedFont& font, std::string_view text, float font_px,
                    std::int64_t x, std::int64_t y, Rgba colour) {
  blend_line_coverage(canvas, rasterize_text_line(font, text, font_px), x, y, colour);
}

}  // namespace zuvo
