// Contact-sheet geometry and drawing, on tiles written here as PNG files.
#include "video/frames/contact_sheet.h"

#include <gtest/gtest.h>

#include "captions/caption_font.h"
#include "captions/png_reading.h"
#include "captions/png_writer.h"
#include "captions/text_metrics.h"
#include "support/temp_workspace.h"
#include "video/frames/contact_sheet_geometry.h"

namespace zuvo {
namespace {

// Checks a contact sheet's layout arithmetic, its label text, the pixels drawn, the encoded PNG
// and the error messages. Geometry and labels are compared as plain values, while the drawing
// tests share a fixture that writes solid-colour PNG tiles into a temporary workspace and then
// read single pixels back from the sheet. Those tests spell out offsets such as 486 and 34 as
// numbers instead of asking contact_sheet_geometry, so a change to the gutter or band height has
// to be made in both places.
constexpr Rgba kRed{220, 20, 20, 255};
constexpr Rgba kGreen{20, 200, 40, 255};

// A sheet is columns * (TW + 6) + 6 wide and rows * (TH + 34) + 6 high, with at most six columns
// in these cases. The first tile is scaled to fit 480 by 480, up as well as down: 321x241 grows by
// 480/321 to 480 by 360.4, which rounds to 360.
TEST(ContactSheetGeometryTest, SizesFromTheFirstTile) {
  const struct {
    std::uint32_t count, width, height;
    std::uint32_t columns, rows, tile_width, tile_height, sheet_width, sheet_height;
  } cases[] = {
      // One frame: one column, TW + 12 by TH + 40.
      {1, 480, 270, 1, 1, 480, 270, 492, 310},
      // Seven full-HD frames: six columns, two rows.
      {7, 1920, 1080, 6, 2, 480, 270, 2922, 614},
      {7, 480, 270, 6, 2, 480, 270, 2922, 614},
      {1, 1080, 1920, 1, 1, 270, 480, 282, 520},
      {1, 321, 241, 1, 1, 480, 360, 492, 400},
      {12, 360, 480, 6, 2, 360, 480, 2202, 1034},
      {36, 480, 270, 6, 6, 480, 270, 2922, 1830},
      // A side that rounds to nothing keeps one pixel.
      {1, 1, 1000, 1, 1, 1, 480, 13, 520},
  };
  for (const auto& c : cases) {
    const auto g = contact_sheet_geometry(c.count, c.width, c.height);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.tile_width, c.tile_width) << c.width << "x" << c.height;
    EXPECT_EQ(g.tile_height, c.tile_height) << c.width << "x" << c.height;
    EXPECT_EQ(g.sheet_width, c.sheet_width);
    EXPECT_EQ(g.sheet_height, c.sheet_height);
  }
  // Cells fill row by row. The origin is the tile's left edge but the top of the whole row, gutter
  // and band included: x starts at 6, y at 0, and index 6 wraps to the second row at 270 + 34 =
  // 304.
  const auto g = contact_sheet_geometry(7, 480, 270);
  EXPECT_EQ(g.cell_origin(0).x, 6);
  EXPECT_EQ(g.cell_origin(0).y, 0);
  EXPECT_EQ(g.cell_origin(5).x, 6 + 5 * 486);
  EXPECT_EQ(g.cell_origin(6).x, 6);
  EXPECT_EQ(g.cell_origin(6).y, 304);
}

TEST(ContactSheetTest, LabelsCarryNumberAndTimeWithTwoDecimals) {
  EXPECT_EQ(contact_sheet_label(3, 12.5), "#3 12.50s");
  EXPECT_EQ(contact_sheet_label(1, 0), "#1 0.00s");
  // The third decimal rounds the time up, so cutting digits off would fail here.
  EXPECT_EQ(contact_sheet_label(36, 61.239), "#36 61.24s");
}

class ContactSheetDrawingTest : public ::testing::Test {
 protected:
  std::filesystem::path tile(const std::string& name, std::uint32_t width, std::uint32_t height, Rgba colour) {
    const auto path = workspace_.path(name);
    // GoogleTest's ASSERT macros need a void function, so a failed write is only recorded here and
    // the path is still returned.
    EXPECT_TRUE(write_png(path, RgbaImage(width, height, colour), PngChannels::rgb).ok());
    return path;
  }

  testing::TempWorkspace workspace_;
};

// Whiter than the band or the background: label ink.
bool is_ink(Rgba pixel) { return pixel.r > 128 && pixel.g > 128 && pixel.b > 128; }

TEST_F(ContactSheetDrawingTest, TilesBandsAndLabelsSitWhereTheGeometrySays) {
  // The second tile is square: it is stretched to the first tile's shape.
  const std::vector<ContactSheetTile> tiles = {{tile("00.png", 480, 270, kRed), 0.0},
                                               {tile("01.png", 200, 200, kGreen), 12.5}};
  const auto sheet = draw_contact_sheet(tiles);
  ASSERT_TRUE(sheet.ok()) << sheet.error().single_line();
  ASSERT_EQ(sheet->width(), 2 * 486 + 6u);
  ASSERT_EQ(sheet->height(), 270 + 34 + 6u);
  EXPECT_EQ(sheet->pixel(0, 0), kContactSheetBackground);
  // Column 971 is the second tile's last one (492 + 479), but the tiles end at row 303, so this
  // pixel lies in the bottom gutter, rows 304 to 309.
  EXPECT_EQ(sheet->pixel(971, 309), kContactSheetBackground);

  const auto font = resolve_caption_font(CaptionFont::poppins_semibold).value();
  for (std::uint32_t k = 0; k < 2; ++k) {
    const std::uint32_t x = 6 + k * 486;
    const Rgba colour = k == 0 ? kRed : kGreen;
    // The tile covers exactly TW x TH below its band.
    EXPECT_EQ(sheet->pixel(x, 34), colour);
    EXPECT_EQ(sheet->pixel(x + 479, 34 + 269), colour);
    EXPECT_EQ(sheet->pixel(x + 480, 34 + 100), kContactSheetBackground);
    EXPECT_EQ(sheet->pixel(x - 1, 34 + 100), kContactSheetBackground);
    // The band: 28 rows from y = 6, as wide as the tile; background above it and between it and the tile.
    EXPECT_EQ(sheet->pixel(x + 479, 6), kContactSheetBand);
    EXPECT_EQ(sheet->pixel(x + 479, 33), kContactSheetBand);
    EXPECT_EQ(sheet->pixel(x + 479, 5), kContactSheetBackground);
    EXPECT_EQ(sheet->pixel(x + 480, 20), kContactSheetBackground);
    // White ink only inside the label's box, which starts at (x + 6, 9) and is 20 pixels high.
    const std::string label = contact_sheet_label(k + 1, tiles[k].timestamp_seconds);
    const std::uint32_t label_width = text_width(font, label, kContactSheetLabelPx);
    std::uint32_t ink = 0;
    for (std::uint32_t y = 6; y < 34; ++y) {
      for (std::uint32_t column = x; column < x + 480; ++column) {
        // The fill colours fail the test on at least one channel, and so do dim pixels at glyph
        // edges.
        if (!is_ink(sheet->pixel(column, y))) continue;
        ++ink;
        EXPECT_GE(column, x + 6);
        EXPECT_LT(column, x + 6 + label_width);
        EXPECT_GE(y, 9u);
        EXPECT_LT(y, 29u);
      }
    }
    // The box checks run only on ink pixels, so a sheet without labels would pass them; this
    // minimum catches it.
    EXPECT_GT(ink, 40u) << label;
  }
}

TEST_F(ContactSheetDrawingTest, EncodesAnOpaqueRgbPng) {
  const std::vector<ContactSheetTile> tiles = {{tile("00.png", 270, 480, kRed), 1.0}};
  const auto encoded = encode_contact_sheet(tiles);
  ASSERT_TRUE(encoded.ok()) << encoded.error().single_line();
  const auto sheet_path = workspace_.write("sheet.png", *encoded);
  const auto written = testing::read_png_file(sheet_path);
  ASSERT_TRUE(written.ok) << written.message;
  EXPECT_FALSE(written.has_alpha);
  EXPECT_EQ(written.image.width(), 282u);
  EXPECT_EQ(written.image.height(), 520u);
  // The tile spans columns 6 to 275 and rows 34 to 513, so (106, 434) is well inside it. PNG is
  // lossless, hence the exact match.
  EXPECT_EQ(written.image.pixel(6 + 100, 34 + 400), kRed);
}

TEST_F(ContactSheetDrawingTest, Failures) {
  EXPECT_EQ(draw_contact_sheet({}).error().single_line(), "contact sheet needs at least one frame");
  const auto missing_first = draw_contact_sheet({{workspace_.path("absent.png"), 0}});
  EXPECT_TRUE(missing_first.error().single_line().starts_with("could not read first review frame: "))
      << missing_first.error().single_line();
  workspace_.write("broken.png", "not a png");
  const auto broken_second =
      draw_contact_sheet({{tile("00.png", 48, 27, kRed), 0}, {workspace_.path("broken.png"), 1}});
  // Frames are numbered from one, so the tile at index 1 is reported as frame 2; an unreadable
  // first tile has its own wording.
  EXPECT_TRUE(broken_second.error().single_line().starts_with("could not read review frame 2: "))
      << broken_second.error().single_line();
}

}  // namespace
}  // namespace zuvo
