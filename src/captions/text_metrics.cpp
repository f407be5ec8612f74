/*
 * Turns a font scale in pixels into glyph positions, a line width and a capital height. The scale
 * factor comes from pixels_per_font_unit throughout, and text_width measures through
 * layout_text_line, so it agrees with whatever is drawn from that layout.
 */
#include "captions/text_metrics.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/text.h"

namespace zuvo {

float pixels_per_font_unit(const FontMetrics& metrics, float font_px) {
  // Descent is normally negative: ascent 800 and descent -200 give 1000 units, so 40 px makes 0.04
  // pixels per unit.
  const float height_units = metrics.ascent - metrics.descent;
  // Written as a negation so that a NaN height also ends here.
  if (!(height_units > 0)) return 0;
  const float k = font_px / height_units;
  return std::isfinite(k) ? k : 0;
}

LineLayout layout_text_line(const LoadedFont& font, std::string_view text, float font_px) {
  const float k = pixels_per_font_unit(font.metrics(), font_px);
  LineLayout out;
  std::optional<GlyphId> last_outlined;
  float pen = 0;
  for (const char32_t character : utf8_code_points(text)) {
    const GlyphId glyph = font.glyph_for(character);
    const GlyphMetrics metrics = font.glyph_metrics(glyph);
    const bool has_outline = metrics.outline_box.has_value();
    if (has_outline) {
      // Kerning is added before the glyph is placed, so it shifts this glyph and those after it.
      if (last_outlined) pen += font.kerning(*last_outlined, glyph) * k;
      last_outlined = glyph;
    }
    out.glyphs.push_back({glyph, pen, has_outline});
    pen += metrics.advance * k;
  }
  out.advance_px = pen;
  return out;
}

std::uint32_t text_width(const LoadedFont& font, std::string_view text, float font_px) {
  if (text.empty()) return 0;
  // An advance of 41.2 is rounded up to 42 and gives a width of 43.
  const float rounded_up = std::ceil(layout_text_line(font, text, font_px).advance_px);
  // Negative advances (a pathological face) count as none rather than wrapping around.
  return 1 + static_cast<std::uint32_t>(std::max(rounded_up, 0.0f));
}

float rendered_capital_height(const LoadedFont& font, float font_px) {
  const auto box = font.glyph_metrics(font.glyph_for(U'H')).outline_box;
  if (!box) return 0;
  const PixelBounds bounds = glyph_pixel_bounds(*box, pixels_per_font_unit(font.metrics(), font_px), 0, 0);
  return static_cast<float>(bounds.bottom - bounds.top);
}

}  // namespace zuvo
