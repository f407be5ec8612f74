#include "captions/line_outline.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "captions/loaded_font.h"
#include "captions/text_drawing.h"
#include "support/system_fonts.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// The outline as its definition draws it: the line at every offset of the square but the centre,
// row by row from the top.
RgbaImage outline_offset_by_offset(RgbaImage canvas, const LineCoverage& line, std::int64_t x, std::int64_t y,
                                   std::int64_t reach, Rgba colour) {
  for (std::int64_t dy = -reach; dy <= reach; ++dy) {
    for (std::int64_t dx = -reach; dx <= reach; ++dx) {
      if (dx != 0 || dy != 0) blend_line_coverage(canvas, line, x + dx, y + dy, colour);
    }
  }
  return canvas;
}

int largest_channel_gap(const RgbaImage& a, const RgbaImage& b) {
  int gap = 0;
  for (std::size_t i = 0; i < a.bytes().size(); ++i) gap = std::max(gap, std::abs(a.bytes()[i] - b.bytes()[i]));
  return gap;
}

TEST(LineOutline, MatchesTheLineCompositedAtEveryOffsetOfTheSquare) {
  const LoadedFont face =
      std::move(LoadedFont::parse_owned(testing::read_file(testing::kDejaVuSansBold))).value();
  struct Case {
    std::string name;
    std::string text;
    float font_px;
    std::int64_t reach;
    Rgba colour;
    Rgba background;
    std::int64_t x;
    std::int64_t y;
  };
  const Rgba black{0, 0, 0, 255};
  const Rgba clear{};
  // Thin serifless strokes, kerned pairs and overlapping glyph boxes; a card background under it;
  // a colour that is not opaque; a line pushed past the canvas's corner.
  for (const Case& c : {Case{"one pixel", "Hi, you!", 20, 1, black, clear, 6, 4},
                        Case{"thick", "AVATAR Wave", 60, 7, {200, 30, 10, 255}, clear, 12, 10},
                        Case{"thicker than the strokes", "il.", 24, 12, black, clear, 16, 16},
                        Case{"over a card colour", "Say it", 40, 4, black, {20, 90, 200, 128}, 8, 8},
                        Case{"half-transparent colour", "Hello", 40, 3, {0, 0, 255, 100}, {255, 255, 0, 255}, 8, 8},
                        Case{"past the corner", "Edge", 50, 6, black, clear, -20, -15}}) {
    const LineCoverage line = rasterize_text_line(face, c.text, c.font_px);
    const RgbaImage background(240, 110, c.background);
    RgbaImage drawn = background;
    blend_line_outline(drawn, line, c.x, c.y, c.reach, c.colour);
    const RgbaImage expected = outline_offset_by_offset(background, line, c.x, c.y, c.reach, c.colour);
    // The reference rounds to 8 bits after every composite, the outline once: a few levels apart.
    EXPECT_LE(largest_channel_gap(drawn, expected), 3) << c.name;
    EXPECT_NE(drawn.bytes(), background.bytes()) << c.name;
  }
}

TEST(LineOutline, ReachZeroOrATransparentColourDrawsNothing) {
  const LoadedFont face =
      std::move(LoadedFont::parse_owned(testing::read_file(testing::kDejaVuSansBold))).value();
  const LineCoverage line = rasterize_text_line(face, "Hi", 30);
  const RgbaImage empty(80, 50);
  for (const auto& [reach, colour] : {std::pair<std::int64_t, Rgba>{0, {0, 0, 0, 255}}, {-2, {0, 0, 0, 255}},
                                      {3, {0, 0, 0, 0}}}) {
    RgbaImage canvas = empty;
    blend_line_outline(canvas, line, 5, 5, reach, colour);
    EXPECT_EQ(canvas.bytes(), empty.bytes()) << reach;
  }
}

}  // namespace
}  // namespace zuvo
