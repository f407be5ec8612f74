/*
 * Draws caption cards to PNG files with draw_caption_text, reads them back and checks their
 * pixels, against a reference drawn with draw_text_line or against the plain drawing of the same
 * card. The fixture loads the face given by the test parameter and measures the lines in that
 * face, so expected positions come from the font in use and not from fixed numbers. Drawing tests
 * start from a style with neither outline nor shadow and add one effect at a time, which ties a
 * difference in pixels to that effect. The table of sizes needs no font and runs once; the
 * fixture's tests run for each face.
 */
#include "captions/caption_card_drawing.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "captions/caption_font.h"
#include "captions/gaussian_blur.h"
#include "captions/png_reading.h"
#include "captions/text_drawing.h"
#include "captions/text_metrics.h"
#include "support/ink_bounds.h"
#include "support/system_fonts.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

using CardInkBox = testing::InkBounds;

// Counts every pixel with non-zero alpha as ink, so faint antialiased edges and shadows widen the
// box too.
CardInkBox card_ink_box(const RgbaImage& image) {
  return testing::ink_bounds_where(image, [](Rgba pixel) { return pixel.a != 0; });
}

// Accepts a difference of one in each channel. The lambda takes int, so a difference below zero
// does not wrap around.
bool within_one(Rgba a, Rgba b) {
  const auto near = [](int x, int y) { return std::abs(x - y) <= 1; };
  return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

// The outline is set to an explicit zero, because an unset width is derived from the font size: at
// 84 px, unset gives 3 and 0.0 gives 0.
ResolvedCaptionStyle plain_style() {
  ResolvedCaptionStyle style;
  style.shadow = TextShadow::none;
  style.outline_px = 0.0;
  return style;
}

// What "sans" gives on Linux, and two of the bundled faces: the rules hold whatever the glyphs.
enum class CardFace { dejavu_sans_bold, poppins_bold, montserrat_extrabold };

LoadedFont load_card_face(CardFace face) {
  switch (face) {
    case CardFace::poppins_bold:
      return std::move(resolve_caption_font(CaptionFont::poppins_bold)).value();
    case CardFace::montserrat_extrabold:
      return std::move(resolve_caption_font(CaptionFont::montserrat_extrabold)).value();
    case CardFace::dejavu_sans_bold:
      break;
  }
  // This face is read from a font file on the system and parsed here, while the other two come
  // from resolve_caption_font.
  return std::move(LoadedFont::parse_owned(testing::read_file(testing::kDejaVuSansBold))).value();
}

class CaptionCardDrawingTest : public ::testing::TestWithParam<CardFace> {
 protected:
  CaptionCardDrawingTest() : face_(load_card_face(GetParam())) {}

  // Builds a card whose line widths are measured in the same face and size it is drawn with;
  // line_x relies on that to find where a centred line starts.
  CaptionCardText card(std::vector<std::string> lines, float font_px, std::uint32_t width = 160,
                       std::uint32_t height = 120) const {
    CaptionCardText out;
    out.width = width;
    out.height = height;
    out.padding = 20;
    // The cast drops the fraction: 84 px gives 100.8, so 100.
    out.line_height = static_cast<std::uint32_t>(font_px * 1.2f);
    out.font_px = font_px;
    out.text_color = {255, 255, 255};
    // The widths must be taken before `lines` is moved into the card below.
    for (const std::string& line : lines) out.line_widths.push_back(text_width(face_, line, font_px));
    out.lines = std::move(lines);
    return out;
  }

  // Draws the card and reads the PNG back.
  RgbaImage drawn(const CaptionCardText& text, const ResolvedCaptionStyle& style,
                  const std::optional<CaptionHighlight>& highlight = std::nullopt) {
    // The counter gives each drawing a new file name, since a test may draw several cards and an
    // existing file is refused.
    const auto path = workspace_.path("card-" + std::to_string(++drawings_) + ".png");
    const Status written = draw_caption_text(path, text, face_, style, highlight);
    EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().single_line());
    auto decoded = testing::read_png_file(path);
    EXPECT_TRUE(decoded.ok) << decoded.message;
    EXPECT_TRUE(decoded.has_alpha);
    return std::move(decoded.image);
  }

  // Where line k of the card starts.
  std::int64_t line_x(const CaptionCardText& text, std::size_t k) const {
    const std::int64_t room = std::int64_t{text.width} - 2 * std::int64_t{text.padding} - text.line_widths[k];
    return text.padding + std::max<std::int64_t>(room, 0) / 2;
  }

  testing::TempWorkspace workspace_;
  LoadedFont face_;
  int drawings_ = 0;
};

TEST(CaptionCardSizes, OutlineWidthAndHardShadowOffsetFollowTheScale) {
  struct Case {
    float font_px;
    std::optional<double> outline_px;
    std::uint32_t outline;
    std::int64_t shadow;
  };
  // Unset outlines grow from 1 to 5 and stay at 5 from 140 to 200 px, as the shadow stays at 8. An
  // explicit 2.5 gives 3 and a negative width gives 0, and neither changes the shadow offset at 84
  // px.
  for (const Case& c : {Case{20, {}, 1, 2}, Case{28, {}, 1, 2}, Case{54, {}, 2, 3}, Case{84, {}, 3, 5},
                        Case{100, {}, 4, 6}, Case{140, {}, 5, 8}, Case{200, {}, 5, 8}, Case{84, 0.0, 0, 5},
                        Case{84, 2.5, 3, 5}, Case{84, -1.0, 0, 5}}) {
    ResolvedCaptionStyle style;
    style.outline_px = c.outline_px;
    EXPECT_EQ(caption_outline_width(style, c.font_px), c.outline) << c.font_px;
    EXPECT_EQ(hard_shadow_offset(c.font_px), c.shadow) << c.font_px;
  }
}

TEST_P(CaptionCardDrawingTest, BackgroundStartsEveryPixelAtItsOpacityAndIsClearWithoutOne) {
  ResolvedCaptionStyle style = plain_style();
  style.background_color = RgbColor{0, 0, 0};
  style.background_opacity = 0.5;
  // A card without lines leaves only the background, so every pixel can be compared; 0.5 * 255 =
  // 127.5 becomes alpha 128.
  const RgbaImage backed = drawn(card({}, 40, 30, 20), style);
  ASSERT_EQ(backed.width(), 30u);
  ASSERT_EQ(backed.height(), 20u);
  for (std::uint32_t y = 0; y < backed.height(); ++y) {
    for (std::uint32_t x = 0; x < backed.width(); ++x) ASSERT_EQ(backed.pixel(x, y), (Rgba{0, 0, 0, 128}));
  }

  // Without a card colour only the fill is inked.
  const CaptionCardText text = card({"I"}, 40);
  const RgbaImage bare = drawn(text, plain_style());
  RgbaImage fill_only(text.width, text.height);
  draw_text_line(fill_only, face_, "I", 40, line_x(text, 0), text.padding, {255, 255, 255, 255});
  EXPECT_EQ(bare.bytes(), fill_only.bytes());
}

TEST_P(CaptionCardDrawingTest, OutlineGrowsTheInkByItsWidthOnEverySide) {
  for (const float font_px : {28.0f, 84.0f, 100.0f, 140.0f}) {
    const CaptionCardText text = card({"I"}, font_px, 160, 220);
    const CardInkBox fill = card_ink_box(drawn(text, plain_style()));
    ResolvedCaptionStyle outlined = plain_style();
    // Clears the explicit zero from plain_style so that the width follows the font size, from 1 at
    // 28 px to 5 at 140 px.
    outlined.outline_px.reset();
    outlined.outline_color = {255, 0, 0};
    const RgbaImage image = drawn(text, outlined);
    const auto e = static_cast<std::int64_t>(caption_outline_width(outlined, font_px));
    EXPECT_EQ(card_ink_box(image), (CardInkBox{fill.left - e, fill.top - e, fill.right + e, fill.bottom + e}))
        << font_px;
    // Just left of the stem, within the outline's reach, the outline colour shows, mostly opaque
    // (how much depends on how the face's stem edge is antialiased).
    const auto row = static_cast<std::uint32_t>((fill.top + fill.bottom) / 2);
    // One pixel left of the fill lies within the outline at every size here, since the narrowest
    // outline is 1.
    const Rgba edge = image.pixel(static_cast<std::uint32_t>(fill.left - 1), row);
    // Alpha is replaced by 255 on purpose, so this compares the colour alone and the next check
    // covers the opacity.
    EXPECT_EQ((Rgba{edge.r, edge.g, edge.b, 255}), (Rgba{255, 0, 0, 255})) << font_px;
    EXPECT_GT(edge.a, 160) << font_px;
  }
}

TEST_P(CaptionCardDrawingTest, HardShadowSitsBelowRightByItsOffset) {
  for (const float font_px : {20.0f, 54.0f, 84.0f, 200.0f}) {
    const CaptionCardText text = card({"I"}, font_px, 160, 280);
    const CardInkBox fill = card_ink_box(drawn(text, plain_style()));
    ResolvedCaptionStyle hard = plain_style();
    hard.shadow = TextShadow::hard;
    const RgbaImage image = drawn(text, hard);
    const std::int64_t o = hard_shadow_offset(font_px);
    // The fill still marks the left and top edges, so only the right and bottom move, by 5 at 84
    // px for example.
    EXPECT_EQ(card_ink_box(image), (CardInkBox{fill.left, fill.top, fill.right + o, fill.bottom + o})) << font_px;
    // Beyond the fill's bottom, inside the stem's columns, the shadow is black at alpha 150.
    const auto column = static_cast<std::uint32_t>((fill.left + fill.right) / 2 + o);
    EXPECT_EQ(image.pixel(column, static_cast<std::uint32_t>(fill.bottom)), (Rgba{0, 0, 0, 150})) << font_px;
  }
}

TEST_P(CaptionCardDrawingTest, UnblurredSoftShadowIsTheLineAtItsOffset) {
  const CaptionCardText text = card({"Hi"}, 40);
  ResolvedCaptionStyle soft = plain_style();
  soft.shadow = TextShadow::soft;
  // A blur of zero keeps the shadow's edges sharp, so it can be compared exactly with a line drawn
  // at the rounded offset.
  soft.soft_shadow = SoftShadowStyle{0.6, 0, 4.5, 6.4};
  const RgbaImage image = drawn(text, soft);
  const RgbaImage fill_only = drawn(text, plain_style());
  // Alpha round(0.6 * 255) = 153 at the offset (5, 6), halves away from zero.
  RgbaImage shadow(text.width, text.height);
  draw_text_line(shadow, face_, "Hi", 40, line_x(text, 0) + 5, text.padding + 6, {0, 0, 0, 153});
  std::size_t shadow_pixels = 0;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      // Where the fill has ink it is blended over the shadow, so only pixels the fill leaves clear
      // show the shadow alone.
      if (fill_only.pixel(x, y).a != 0) continue;
      ASSERT_EQ(image.pixel(x, y), shadow.pixel(x, y)) << x << "," << y;
      shadow_pixels += shadow.pixel(x, y).a == 153;
    }
  }
  // Makes sure the loop met shadow at full strength and did not merely compare clear pixels.
  EXPECT_GT(shadow_pixels, 20u);
}

TEST_P(CaptionCardDrawingTest, BuiltInSoftShadowIsFaintBlurredAndTwoPixelsDown) {
  const float font_px = 84;
  const CaptionCardText text = card({"I"}, font_px, 200, 200);
  ResolvedCaptionStyle soft = plain_style();
  // No soft_shadow values are set here, so the built-in ones apply. The reference below spells
  // them out for 84 px: alpha 45, two pixels down, blur 8.4.
  soft.shadow = TextShadow::soft;
  const RgbaImage image = drawn(text, soft);
  const RgbaImage fill_only = drawn(text, plain_style());
  RgbaImage expected(text.width, text.height);
  draw_text_line(expected, face_, "I", font_px, line_x(text, 0), text.padding + 2, {0, 0, 0, 45});
  blur_black_layer(expected, 8.4f);
  std::uint8_t strongest = 0;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      if (fill_only.pixel(x, y).a != 0) continue;
      ASSERT_TRUE(within_one(image.pixel(x, y), expected.pixel(x, y))) << x << "," << y;
      strongest = std::max(strongest, image.pixel(x, y).a);
    }
  }
  // Blurred: it fades from alpha 45 and reaches well beyond the stem.
  EXPECT_GT(strongest, 10);
  EXPECT_LT(strongest, 45);
  const CardInkBox fill = card_ink_box(fill_only);
  // Twelve pixels left of the stem the plain drawing is clear, so alpha there can only come from
  // the blur.
  EXPECT_GT(image.pixel(static_cast<std::uint32_t>(fill.left - 12), static_cast<std::uint32_t>(fill.top + 40)).a, 0);
}

TEST_P(CaptionCardDrawingTest, HighlightRecoloursOnlyTheActiveWordsColumns) {
  const float font_px = 30;
  const CaptionCardText text = card({"ab cd ef", "gh ij"}, font_px, 240, 120);
  const RgbaImage plain = drawn(text, plain_style());
  struct Case {
    std::size_t word;
    std::size_t line;
    std::string before;  // the line's text up to the word
    std::string word_text;
  };
  // Words are counted through the whole card, not per line: the first line holds words 0 to 2, so
  // word 3 is "gh" on the second.
  for (const Case& c : {Case{0, 0, "", "ab"}, Case{2, 0, "ab cd ", "ef"}, Case{3, 1, "", "gh"}}) {
    const RgbaImage lit = drawn(text, plain_style(), CaptionHighlight{c.word, {255, 0, 0}});
    const std::int64_t x = line_x(text, c.line);
    // Both edges are measured from the start of the line. For "ef", `a` is the width of "ab cd "
    // with its last space, and `b` the width of "ab cd ef".
    const std::int64_t a = x + (c.before.empty() ? 0 : text_width(face_, c.before, font_px));
    const std::int64_t b = x + text_width(face_, c.before + c.word_text, font_px);
    const std::int64_t top = text.padding + static_cast<std::int64_t>(c.line * text.line_height);
    std::size_t red = 0;
    for (std::uint32_t y = 0; y < lit.height(); ++y) {
      for (std::uint32_t column = 0; column < lit.width(); ++column) {
        const bool in_word = column >= a && column <= b && y >= top && y < top + text.line_height;
        if (!in_word) {
          // Outside the word's columns and line the highlight must leave the plain drawing exactly
          // as it was.
          ASSERT_EQ(lit.pixel(column, y), plain.pixel(column, y)) << c.word << " at " << column << "," << y;
        } else if (plain.pixel(column, y) == Rgba{255, 255, 255, 255}) {
          // Only pixels that are solid white in the plain drawing must be solid red; partly
          // covered edge pixels within the word are not checked.
          ASSERT_EQ(lit.pixel(column, y), (Rgba{255, 0, 0, 255})) << c.word << " at " << column << "," << y;
          ++red;
        }
      }
    }
    // Without this count the test would pass even if no solid pixel fell inside the word's box.
    EXPECT_GT(red, 20u) << c.word;
  }
}

TEST_P(CaptionCardDrawingTest, AnUnwritablePathNamesTheCardAndKeepsWhatIsThere) {
  const auto plain_file = workspace_.write("not-a-folder", "x");
  // The parent of this path is an ordinary file, so the card cannot be created there.
  const auto path = plain_file / "caption-000.png";
  const Status failed = draw_caption_text(path, card({"I"}, 30), face_, plain_style(), std::nullopt);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "could not write caption card: " + path.string());
  // The error carries more than its own message: at least one underlying cause follows it in the
  // chain.
  EXPECT_GT(failed.error().chain().size(), 1u);

  // An existing file makes the drawing fail, and its content must survive the attempt.
  const auto existing = workspace_.write("caption-001.png", "kept");
  const Status refused = draw_caption_text(existing, card({"I"}, 30), face_, plain_style(), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(testing::read_file(existing), "kept");
}

INSTANTIATE_TEST_SUITE_P(Faces, CaptionCardDrawingTest,
                         ::testing::Values(CardFace::dejavu_sans_bold, CardFace::poppins_bold,
                                           CardFace::montserrat_extrabold),
                         [](const ::testing::TestParamInfo<CardFace>& info) {
                           // GoogleTest needs a distinct name for each parameter, made of letters,
                           // digits or underscores. The DejaVu case leaves the switch and takes
                           // the final return.
                           switch (info.param) {
                             case CardFace::poppins_bold: return std::string("PoppinsBold");
                             case CardFace::montserrat_extrabold: return std::string("MontserratExtrabold");
                             case CardFace::dejavu_sans_bold: break;
                           }
                           return std::string("DejaVuSansBold");
                         });

}  // namespace
}  // namespace zuvo
