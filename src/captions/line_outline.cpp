#include "captions/line_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "captions/loaded_font.h"

namespace zuvo {
namespace {

// Compositing an opaque-coloured source of alpha a_i over a pixel n times leaves the pixel's own
// colour at weight prod(1 - a_i), and the result is one composite at alpha 1 - prod(1 - a_i). The
// product over the offsets of a square is a box sum of logarithms, which is separable. Logarithms
// are held in fixed point so that the running sums add and remove exactly.
constexpr double kLogScale = 4294967296.0;  // 2^32

using LogClear = std::int64_t;

// The fixed-point log(1 - a / 255) of each alpha below 255; 255 is counted apart, as it clears all.
const std::array<LogClear, 255>& log_clear_table() {
  static const std::array<LogClear, 255> table = [] {
    std::array<LogClear, 255> out{};
    for (std::size_t a = 0; a < out.size(); ++a) {
      out[a] = std::llround(std::log1p(-static_cast<double>(a) / 255.0) * kLogScale);
    }
    return out;
  }();
  return table;
}

// What is left of the pixel under all the compositing: a sum of logarithms and a count of fully
// opaque composites.
struct Clearance {
  LogClear log = 0;
  std::int32_t opaque = 0;

  Clearance& operator+=(const Clearance& other) {
    log += other.log;
    opaque += other.opaque;
    return *this;
  }
  Clearance& operator-=(const Clearance& other) {
    log -= other.log;
    opaque -= other.opaque;
    return *this;
  }
};

struct OutlineBox {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

OutlineBox line_box(const LineCoverage& line) {
  const PixelBounds bounds = line_coverage_bounds(line);
  return {bounds.left, bounds.top, std::max<std::int64_t>(bounds.right - bounds.left, 0),
          std::max<std::int64_t>(bounds.bottom - bounds.top, 0)};
}

// Each pixel of the line once, glyph by glyph as blend_line_coverage composites them.
std::vector<Clearance> line_clearance(const LineCoverage& line, const OutlineBox& box, std::uint8_t colour_alpha) {
  const auto& table = log_clear_table();
  std::vector<Clearance> out(static_cast<std::size_t>(box.width * box.height));
  for (const GlyphCoverage& glyph : line.glyphs) {
    for (std::int64_t row = 0; row < glyph.height(); ++row) {
      for (std::int64_t column = 0; column < glyph.width(); ++column) {
        const unsigned coverage = glyph.coverage[static_cast<std::size_t>(row * glyph.width() + column)];
        const unsigned alpha = coverage * colour_alpha / 255;
        if (alpha == 0) continue;
        Clearance& at = out[static_cast<std::size_t>((glyph.bounds.top - box.top + row) * box.width +
                                                     glyph.bounds.left - box.left + column)];
        if (alpha == 255) {
          ++at.opaque;
        } else {
          at.log += table[alpha];
        }
      }
    }
  }
  return out;
}

// Each row widened by `reach` on both sides: output column c sums source columns c - 2 reach to c.
std::vector<Clearance> row_sums(const std::vector<Clearance>& source, const OutlineBox& box, std::int64_t reach) {
  const std::int64_t wide = box.width + 2 * reach;
  std::vector<Clearance> out(static_cast<std::size_t>(wide * box.height));
  for (std::int64_t row = 0; row < box.height; ++row) {
    const Clearance* in = source.data() + row * box.width;
    Clearance* sums = out.data() + row * wide;
    Clearance running;
    for (std::int64_t column = 0; column < wide; ++column) {
      if (column < box.width) running += in[column];
      if (column - 2 * reach - 1 >= 0) running -= in[column - 2 * reach - 1];
      sums[column] = running;
    }
  }
  return out;
}

std::uint8_t composite_alpha(const Clearance& clearance) {
  if (clearance.opaque > 0) return 255;
  if (clearance.log >= 0) return 0;
  const double covered = 1.0 - std::exp(static_cast<double>(clearance.log) / kLogScale);
  return static_cast<std::uint8_t>(std::clamp(std::lround(covered * 255.0), 0L, 255L));
}

}  // namespace

void blend_line_outline(RgbaImage& canvas, const LineCoverage& line, std::int64_t x, std::int64_t y,
                        std::int64_t reach, Rgba colour) {
  if (reach <= 0 || line.glyphs.empty() || colour.a == 0) return;
  const OutlineBox box = line_box(line);
  if (box.width == 0 || box.height == 0) return;
  const std::vector<Clearance> own = line_clearance(line, box, colour.a);
  const std::vector<Clearance> rows = row_sums(own, box, reach);

  // Columns then rows: output pixel (c, r) sums the square of source pixels around (c - reach, r - reach).
  const std::int64_t wide = box.width + 2 * reach;
  const std::int64_t tall = box.height + 2 * reach;
  const std::int64_t origin_x = x + box.left - reach;
  const std::int64_t origin_y = y + box.top - reach;
  std::vector<Clearance> running(static_cast<std::size_t>(wide));
  for (std::int64_t row = 0; row < tall; ++row) {
    if (row < box.height) {
      for (std::int64_t column = 0; column < wide; ++column) running[column] += rows[row * wide + column];
    }
    if (row - 2 * reach - 1 >= 0) {
      const Clearance* leaving = rows.data() + (row - 2 * reach - 1) * wide;
      for (std::int64_t column = 0; column < wide; ++column) running[column] -= leaving[column];
    }
    const std::int64_t canvas_y = origin_y + row;
    if (canvas_y < 0 || canvas_y >= static_cast<std::int64_t>(canvas.height())) continue;
    const std::int64_t source_row = row - reach;
    for (std::int64_t column = 0; column < wide; ++column) {
      const std::int64_t canvas_x = origin_x + column;
      if (!canvas.contains(canvas_x, canvas_y)) continue;
      Clearance total = running[column];
      // The offset (0, 0) is not part of the outline.
      const std::int64_t source_column = column - reach;
      if (source_row >= 0 && source_row < box.height && source_column >= 0 && source_column < box.width) {
        total -= own[source_row * box.width + source_column];
      }
      const std::uint8_t alpha = composite_alpha(total);
      if (alpha != 0) canvas.blend_pixel(canvas_x, canvas_y, {colour.r, colour.g, colour.b, alpha});
    }
  }
}

}  // namespace zuvo
