// One parsed TrueType face, shared read-only by captions and contact sheets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zuvo {

using GlyphId = std::uint32_t;

// Face-wide metrics in font units; y grows upwards, so descent is negative for ordinary faces.
struct FontMetrics {
  float ascent = 0;
  float descent = 0;
  std::optional<float> units_per_em;
  // |yMax - yMin| of the outline of the glyph "H" maps to; absent when that glyph has no outline.
  std::optional<float> capital_h_height;
};

// An outline's bounding box in font units.
struct GlyphBox {
  float x_min = 0;
  float y_min = 0;
  float x_max = 0;
  float y_max = 0;
};

struct GlyphMetrics {
  float advance = 0;  // font units
  std::optional<GlyphBox> outline_box;  // absent for glyphs without an outline (a space)
};

// A glyph's whole-pixel bounds on a canvas whose y grows downwards.
struct PixelBounds {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;  // exclusive
  std::int64_t bottom = 0;  // exclusive
};

// Coverage of one rasterised glyph: `coverage[row * width + column]` in 0..255 is the
// fraction of the pixel at (bounds.left + column, bounds.top + row) the glyph covers.
struct GlyphCoverage {
  PixelBounds bounds;
  std::vector<std::uint8_t> coverage;
  std::int64_t width() const { return bounds.right - bounds.left; }
  std::int64_t height() const { return bounds.bottom - bounds.top; }
};

// The bounds of an outline box scaled by `pixels_per_unit` with its origin at
// (origin_x, baseline_y): floor of the top-left, ceiling of the bottom-right.
PixelBounds glyph_pixel_bounds(const GlyphBox& box, float pixels_per_unit, float origin_x, float baseline_y);

namespace detail {
class ParsedFace;
}

// A shared, immutable handle to face 0 of a font file. Copies share the face, which
// goes with the last copy; any thread may use it.
class LoadedFont {
 public:
  // Parses bytes the face then owns (a file read from disk).
  static Result<LoadedFont> parse_owned(std::string bytes);
  // Parses bytes that live as long as the program (the built-in faces), without a copy.
  static Result<LoadedFont> parse_static(std::string_view bytes);

  const FontMetrics& metrics() const;
  // The glyph the face maps a character to; 0 (the missing-glyph box) when it maps none.
  GlyphId glyph_for(char32_t character) const;
  GlyphMetrics glyph_metrics(GlyphId glyph) const;
  // The pair's kerning from the face's `kern` table, in font units; 0 without one.
  float kerning(GlyphId left, GlyphId right) const;
  // The glyph's outline scaled by `pixels_per_unit`, unhinted, with its origin at
  // (origin_x, baseline_y); none for a glyph without an outline.
  std::optional<GlyphCoverage> rasterize(GlyphId glyph, float pixels_per_unit, float origin_x,
                                         float baseline_y) const;

 private:
  explicit LoadedFont(std::shared_ptr<const detail::ParsedFace> face) : face_(std::move(face)) {}
  std::shared_ptr<const detail::ParsedFace> face_;
};

}  // namespace zuvo
