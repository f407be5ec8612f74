// The labelled contact sheet: one PNG grid of small copies of review frames, each under
// a caption band with its number and time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "captions/rgba_image.h"

namespace zuvo {

inline constexpr Rgba kContactSheetBackground{0x18, 0x18, 0x18, 0xff};
inline constexpr Rgba kContactSheetBand{0, 0, 0, 0xff};
inline constexpr Rgba kContactSheetLabelColour{0xff, 0xff, 0xff, 0xff};

struct ContactSheetTile {
  // A PNG, normally already at tile size.
  std::filesystem::path image_path;
  double timestamp_seconds = 0;
};

// "#3 12.50s": the frame's number from 1 and its time with two decimals.
std::string contact_sheet_label(std::size_t frame_number, double timestamp_seconds);

// The sheet as a canvas: tiles in order, sized from the first, each resized to the tile
// size and drawn under its black band and white label.
Result<RgbaImage> draw_contact_sheet(const std::vector<ContactSheetTile>& tiles);

// Draws the sheet as the bytes of an 8-bit RGB PNG.
Result<std::string> encode_contact_sheet(const std::vector<ContactSheetTile>& tiles);

}  // namespace zuvo
