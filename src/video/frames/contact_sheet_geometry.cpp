/*
 * Turns a tile count and the first tile's size into grid dimensions, and a tile index into its
 * cell's corner, filling rows from left to right.
 */
#include "video/frames/contact_sheet_geometry.h"

#include <algorithm>
#include <cmath>

namespace zuvo {
namespace {

std::uint32_t scaled_side(double scale, std::uint32_t side) {
  // An extreme shape needs the lower bound: 4000x2 scales by 0.12, and the short side's 0.24 would
  // round to 0.
  return static_cast<std::uint32_t>(std::max(1.0, std::round(scale * side)));
}

}  // namespace

SheetPoint ContactSheetGeometry::cell_origin(std::uint32_t k) const {
  const std::uint32_t column = k % columns;
  const std::uint32_t row = k / columns;
  // Only x adds a leading gutter, because the band space already includes the one above. With six
  // columns of 480x270 tiles, k = 7 is column 1, row 1: x = 6 + 486 = 492, y = 304.
  return {static_cast<std::int64_t>(kContactSheetGutter) + static_cast<std::int64_t>(column) * (tile_width + kContactSheetGutter),
          static_cast<std::int64_t>(row) * (tile_height + kContactSheetBandSpace)};
}

ContactSheetGeometry contact_sheet_geometry(std::uint32_t tile_count, std::uint32_t first_width,
                                            std::uint32_t first_height) {
  ContactSheetGeometry g;
  g.columns = std::min(tile_count, kContactSheetMaxColumns);
  // Rounds up so a part-filled row counts: 7 tiles in 6 columns give 12 / 6 = 2 rows.
  g.rows = (tile_count + g.columns - 1) / g.columns;
  const double scale = static_cast<double>(kContactSheetTileLongSide) / std::max(first_width, first_height);
  g.tile_width = scaled_side(scale, first_width);
  g.tile_height = scaled_side(scale, first_height);
  g.sheet_width = g.columns * (g.tile_width + kContactSheetGutter) + kContactSheetGutter;
  g.sheet_height = g.rows * (g.tile_height + kContactSheetBandSpace) + kContactSheetGutter;
  return g;
}

}  // namespace zuvo
