/*
 * Lays small pictures out in a grid, each under a numbered, timed label, and encodes the result as
 * PNG bytes. The encoder calls the drawing function, which asks the geometry for the sheet size
 * and each cell's corner, then paints tile, band and label in turn. The first failing step ends
 * the call with an error, and no partial sheet is returned.
 */
#include "video/frames/contact_sheet.h"

#include <cstdio>

#include "captions/caption_font.h"
#include "captions/image_resize.h"
#include "captions/png_reader.h"
#include "captions/png_writer.h"
#include "captions/text_drawing.h"
#include "video/frames/contact_sheet_geometry.h"

namespace zuvo {

std::string contact_sheet_label(std::size_t frame_number, double timestamp_seconds) {
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.2f", timestamp_seconds);
  return "#" + std::to_string(frame_number) + " " + seconds + "s";
}

Result<RgbaImage> draw_contact_sheet(const std::vector<ContactSheetTile>& tiles) {
  // An empty list must stop here: front() below needs an element, and the geometry divides by a
  // column count that would be 0.
  if (tiles.empty()) return Error("contact sheet needs at least one frame", ErrorKind::invalid_input);
  auto first = read_png_file(tiles.front().image_path);
  if (!first.ok()) return std::move(first).error().context("could not read first review frame");
  // The first image sets the tile size for the whole sheet, so a later one of another shape is
  // stretched to fit it.
  const auto geometry =
      contact_sheet_geometry(static_cast<std::uint32_t>(tiles.size()), first->width(), first->height());
  RgbaImage sheet(geometry.sheet_width, geometry.sheet_height, kContactSheetBackground);
  const LoadedFont font = ZUVO_TRY(resolve_caption_font(CaptionFont::poppins_semibold));

  for (std::uint32_t k = 0; k < tiles.size(); ++k) {
    // Each tile is read again, as it is drawn, so only one decoded tile is held at a time.
    auto tile = read_png_file(tiles[k].image_path);
    if (!tile.ok()) return std::move(tile).error().context("could not read review frame " + std::to_string(k + 1));
    const SheetPoint cell = geometry.cell_origin(k);
    sheet.blend_image(resize_triangle(*tile, geometry.tile_width, geometry.tile_height), cell.x,
                      cell.y + kContactSheetBandSpace);
    // The band fills y + 6 to y + 34, ending where the tile begins. It has to be painted before
    // the label, which lies inside it.
    sheet.blend_rect(cell.x, cell.y + kContactSheetGutter, geometry.tile_width, kContactSheetLabelBandHeight,
                     kContactSheetBand);
    draw_text_line(sheet, font, contact_sheet_label(k + 1, tiles[k].timestamp_seconds), kContactSheetLabelPx,
                   cell.x + kContactSheetLabelInsetX, cell.y + kContactSheetLabelInsetY, kContactSheetLabelColour);
  }
  return sheet;
}

Result<std::string> encode_contact_sheet(const std::vector<ContactSheetTile>& tiles) {
  const RgbaImage sheet = ZUVO_TRY(draw_contact_sheet(tiles));
  auto encoded = encode_png(sheet, PngChannels::rgb);
  if (!encoded.ok()) return std::move(encoded).error().context("could not write contact sheet");
  return encoded;
}

}  // namespace zuvo
