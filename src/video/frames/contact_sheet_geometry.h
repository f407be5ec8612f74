// Where everything sits on a contact sheet: a grid of at most six columns of tiles,
// each under a caption band, all sized from the first tile.
#pragma once

#include <cstdint>

namespace zuvo {

inline constexpr std::uint32_t kContactSheetMaxColumns = 6;
// The longer side of a tile; FFmpeg writes the tiles bounded by it.
inline constexpr std::uint32_t kContactSheetTileLongSide = 480;
inline constexpr std::uint32_t kContactSheetGutter = 6;
// Space above each tile: the gutter, the label band and a gap.
inline constexpr std::uint32_t kContactSheetBandSpace = 34;
inline constexpr std::uint32_t kContactSheetLabelBandHeight = 28;
// The label's origin inside its cell.
inline constexpr std::uint32_t kContactSheetLabelInsetX = 6;
inline constexpr std::uint32_t kContactSheetLabelInsetY = 9;
// Ascent to descent of the label text, in pixels.
inline constexpr float kContactSheetLabelPx = 20.0f;

struct SheetPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct ContactSheetGeometry {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  std::uint32_t sheet_width = 0;
  std::uint32_t sheet_height = 0;

  // The top-left corner of tile k's cell (k from 0).
  SheetPoint cell_origin(std::uint32_t k) const;
};

// For `tile_count` tiles (at least one) whose first tile is `first_width` x `first_height`:
// tiles scaled so the longer side is 480, rounded half away from zero, at least 1 pixel.
ContactSheetGeometry contact_sheet_geometry(std::uint32_t tile_count, std::uint32_t first_width,
                                            std::uint32_t first_height);

}  // namespace zuvo
