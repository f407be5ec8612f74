#include "captions/text_drawing.h"

#include "captions/text_metrics.h"

namespace zuvo {
namespace {

constexpr unsigned kFullCoverage = 255;

void blend_coverage(RgbaImage& canvas, const GlyphCoverage& glyph, Rgba colour) {
  for (std::int64_t row = 0; row < glyph.height(); ++row) {
    for (std::int64_t column = 0; column < glyph.width(); ++column) {
      const unsigned coverage = glyph.coverage[static_cast<std::size_t>(row * glyph.width() + column)];
      if (coverage == 0) continue;
      Rgba source = colour;
      source.a = static_cast<std::uint8_t>(coverage * colour.a / kFullCoverage);
      canvas.blend_pixel(glyph.bounds.left + column, glyph.bounds.top + row, source);
    }
  }
}

}  // namespace

void draw_text_line(RgbaImage& canvas, const LoadedFont& font, std::string_view text, float font_px,
                    std::int64_t x, std::int64_t y, Rgba colour) {
  const float k = pixels_per_font_unit(font.metrics(), font_px);
  const float baseline = static_cast<float>(y) + font.metrics().ascent * k;
  for (const PlacedGlyph& placed : layout_text_line(font, text, font_px).glyphs) {
    if (!placed.has_outline) continue;
    const auto glyph = font.rasterize(placed.glyph, k, static_cast<float>(x) + placed.origin_x, baseline);
    if (glyph) blend_coverage(canvas, *glyph, colour);
  }
}

}  // namespace zuvo
