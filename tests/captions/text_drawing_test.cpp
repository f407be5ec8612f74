/*
 * Draws short lines with draw_text_line on small canvases and checks which pixels changed, taking
 * the expected positions from the font file's own tables. The fixture reads those tables and
 * parses the font from the same bytes, so glyph ids and units agree between the two. From there
 * box gives a glyph's bounds in font units, k scales them to pixels, and ink_bounds reports what
 * was really drawn.
 */
#include "captions/text_drawing.h"

#include <cmath>

#include <gtest/gtest.h>

#include "captions/sfnt_tables.h"
#include "captions/text_metrics.h"
#include "support/ink_bounds.h"
#include "support/system_fonts.h"

namespace zuvo {
namespace {

using testing::kDejaVuSansBold;
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

using testing::InkBounds;

// A pixel counts as ink if it differs from the background at all, so faint edge pixels are
// included. The right and bottom bounds are exclusive: the last inked column is right - 1.
InkBounds ink_bounds(const RgbaImage& canvas, Rgba background = kClear) {
  return testing::ink_bounds_where(canvas, [background](Rgba pixel) { return !(pixel == background); });
}

class TextDrawingTest : public ::testing::Test {
 protected:
  // font_ is built from tables_, so tables_ must stay declared first. Members are initialised in
  // the order of their declaration, not in the order of this list.
  TextDrawingTest() : tables_(testing::SfntTables::from_file(kDejaVuSansBold)), font_(load(tables_)) {}

  static LoadedFont load(const testing::SfntTables& tables) {
    auto font = LoadedFont::parse_owned(tables.bytes());
    EXPECT_TRUE(font.ok());
    return std::move(font).value();
  }
  float k(float font_px) const { return pixels_per_font_unit(font_.metrics(), font_px); }
  // The character is mapped to a glyph by the engine and the box is then read from the file, so a
  // test needs no glyph ids of its own.
  testing::SfntTables::Box box(char32_t c) const { return tables_.glyph_box(font_.glyph_for(c)); }

  testing::SfntTables tables_;
  LoadedFont font_;
};

TEST_F(TextDrawingTest, AGlyphInksExactlyItsPixelBoundsBelowTheLineTop) {
  const float font_px = 100;
  RgbaImage canvas(120, 140);
  draw_text_line(canvas, font_, "H", font_px, 10, 5, kWhite);

  // The baseline sits the scaled ascent below the line's top.
  const auto h = box(U'H');
  const float baseline = 5 + font_.metrics().ascent * k(font_px);
  // Font y points up and canvas y points down, so y_max gives the top edge and y_min the bottom.
  // Rounding goes outwards to take in partly covered pixels: edges at 17.3 and 60.2 would give a
  // left of 17 and an exclusive right of 61.
  const InkBounds expected{static_cast<std::int64_t>(std::floor(10 + h.x_min * k(font_px))),
                           static_cast<std::int64_t>(std::floor(baseline - h.y_max * k(font_px))),
                           static_cast<std::int64_t>(std::ceil(10 + h.x_max * k(font_px))),
                           static_cast<std::int64_t>(std::ceil(baseline - h.y_min * k(font_px)))};
  const InkBounds ink = ink_bounds(canvas);
  EXPECT_EQ(ink, expected) << ink.left << " " << ink.top << " " << ink.right << " " << ink.bottom;

  // Inside a stem the glyph covers whole pixels; between the stems above the bar nothing is drawn.
  const auto middle_row = static_cast<std::uint32_t>((ink.top + ink.bottom) / 2);
  // Three pixels in from the left is past the partly covered edge column and still within the
  // stem.
  EXPECT_EQ(canvas.pixel(static_cast<std::uint32_t>(ink.left + 3), middle_row), kWhite);
  EXPECT_EQ(canvas.pixel(static_cast<std::uint32_t>((ink.left + ink.right) / 2), static_cast<std::uint32_t>(ink.top + 3)),
            kClear);
}

// Under full coverage the colour's alpha is used as it is. On a clear canvas the pixel becomes the
// colour itself, 255 red at alpha 128. On opaque black it becomes 255 * 128 / 255 = 128 red, and
// the canvas stays opaque.
TEST_F(TextDrawingTest, CoverageScalesTheColoursAlphaBeforeBlending) {
  const Rgba half_red{255, 0, 0, 128};
  RgbaImage clear(80, 100);
  RgbaImage black(80, 100, {0, 0, 0, 255});
  draw_text_line(clear, font_, "H", 80, 4, 4, half_red);
  draw_text_line(black, font_, "H", 80, 4, 4, half_red);
  // Both lines were drawn at the same place, so positions found on the clear canvas also serve for
  // the black one.
  const InkBounds ink = ink_bounds(clear);
  const auto stem_x = static_cast<std::uint32_t>(ink.left + 3);
  const auto stem_y = static_cast<std::uint32_t>((ink.top + ink.bottom) / 2);
  EXPECT_EQ(clear.pixel(stem_x, stem_y), half_red);
  EXPECT_EQ(black.pixel(stem_x, stem_y), (Rgba{128, 0, 0, 255}));
  // An edge pixel is partly covered: its alpha lies strictly between none and the colour's.
  bool partial_edge = false;
  for (std::uint32_t y = static_cast<std::uint32_t>(ink.top); y < ink.bottom; ++y) {
    // Half coverage of this column would give an alpha near 64. A fully covered pixel would reach
    // 128 and is left out by the strict comparison.
    const std::uint8_t alpha = clear.pixel(static_cast<std::uint32_t>(ink.right - 1), y).a;
    partial_edge = partial_edge || (alpha > 0 && alpha < 128);
  }
  EXPECT_TRUE(partial_edge);
}

TEST_F(TextDrawingTest, KerningMovesTheDrawnGlyphLikeTheMeasuredOne) {
  const float font_px = 120;
  const auto a = font_.glyph_for(U'A');
  const auto v = font_.glyph_for(U'V');
  const auto kern = tables_.kern_pair(a, v);
  ASSERT_TRUE(kern.has_value());
  // The second text checks that a space between the letters adds its advance but does not cancel
  // their kerning.
  for (const char* text : {"AV", "A V"}) {
    RgbaImage canvas(400, 160);
    draw_text_line(canvas, font_, text, font_px, 0, 0, kWhite);
    // The line starts at x = 0, so after the A the pen stands at its scaled advance. The space, if
    // there is one, and the kern then move it to where the V begins.
    float pen = static_cast<float>(tables_.advance(a)) * k(font_px);
    if (std::string_view(text) == "A V") pen += static_cast<float>(tables_.advance(font_.glyph_for(U' '))) * k(font_px);
    pen += static_cast<float>(*kern) * k(font_px);
    const auto expected_right = static_cast<std::int64_t>(std::ceil(pen + box(U'V').x_max * k(font_px)));
    EXPECT_EQ(ink_bounds(canvas).right, expected_right) << text;
    // The drawn line stays within the width measured for it.
    EXPECT_LE(ink_bounds(canvas).right, static_cast<std::int64_t>(text_width(font_, text, font_px))) << text;
  }
}

TEST_F(TextDrawingTest, PixelsOffTheCanvasAreSkipped) {
  // The smaller canvas is a window on this one, shifted by 40 and 30: its pixel (0, 0) matches
  // (40, 30) here. Since 100 + 40 = 140 and 60 + 30 = 90, the window ends exactly at this canvas's
  // edges. The shift is in whole pixels, so the edge shading is the same in both.
  RgbaImage whole(140, 90);
  RgbaImage clipped(100, 60);
  draw_text_line(whole, font_, "Hi", 60, 0, 0, kWhite);
  draw_text_line(clipped, font_, "Hi", 60, -40, -30, kWhite);
  for (std::uint32_t y = 0; y < clipped.height(); ++y) {
    for (std::uint32_t x = 0; x < clipped.width(); ++x) {
      ASSERT_EQ(clipped.pixel(x, y), whole.pixel(x + 40, y + 30)) << x << "," << y;
    }
  }
  // Two blank areas would also have matched in the loop, so this makes sure that the window
  // contains ink.
  EXPECT_NE(ink_bounds(clipped).left, -1);
}

}  // namespace
}  // namespace zuvo
