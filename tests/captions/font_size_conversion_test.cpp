#include "captions/font_size_conversion.h"

#include <limits>

#include <gtest/gtest.h>

#include "captions/caption_font.h"
#include "captions/text_metrics.h"

namespace zuvo {
namespace {

// Round numbers so expected scales can be written down: ascent - descent = 1000 units.
FontMetrics plain_metrics() { return {800, -200, 2000, 700}; }

CaptionFontSize size_in(FontSizeUnit unit, double pixels, std::uint32_t reference_height) {
  return {unit, pixels, U32(reference_height)};
}

TEST(FontSizeConversionTest, LegacySizeIsARoundedPercentOfTheFrameHeight) {
  const struct {
    std::optional<double> percent;
    std::uint32_t frame_height;
    float expected_px;
  } cases[] = {
      {std::nullopt, 1920, 134},  // 7 percent of 1920 is 134.4
      {std::nullopt, 1050, 74},   // 73.5: halves go away from zero
      {15, 1080, 162},
      {1, 1080, 11},  // 10.8
  };
  for (const auto& c : cases) {
    auto scale = requested_font_scale(plain_metrics(), std::nullopt, c.percent, c.frame_height);
    ASSERT_TRUE(scale.ok());
    EXPECT_EQ(scale->font_px, c.expected_px) << c.frame_height;
    EXPECT_FALSE(scale->target_capital_height_px.has_value());
  }
}

TEST(FontSizeConversionTest, UnitSizesScaleToTheTargetOnTheOutputFrame) {
  const struct {
    FontSizeUnit unit;
    float expected_px;
  } cases[] = {
      // 84 px at 1920 on a 1080-high frame is a 47.25 px target.
      {FontSizeUnit::visible_capital_height, 1000 * 47.25f / 700},
      {FontSizeUnit::chatcut, 1000 * 47.25f / 700},
      {FontSizeUnit::em, 1000 * 47.25f / 2000},
  };
  for (const auto& c : cases) {
    auto scale = requested_font_scale(plain_metrics(), size_in(c.unit, 84, 1920), std::nullopt, 1080);
    ASSERT_TRUE(scale.ok()) << scale.error().single_line();
    EXPECT_FLOAT_EQ(scale->font_px, c.expected_px) << enum_word(c.unit);
    ASSERT_TRUE(scale->target_capital_height_px.has_value());
    // The capital H at the requested scale measures the target only for the capital-height units.
    const float expected_capital = c.unit == FontSizeUnit::em ? 700 * 47.25f / 2000 : 47.25f;
    EXPECT_FLOAT_EQ(*scale->target_capital_height_px, expected_capital) << enum_word(c.unit);
  }
}

TEST(FontSizeConversionTest, UnitSizesNeedUsableMetrics) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float subnormal = std::numeric_limits<float>::denorm_min();
  const struct {
    FontMetrics metrics;
    FontSizeUnit unit;
    const char* message;
  } cases[] = {
      {{800, -200, 2000, std::nullopt}, FontSizeUnit::visible_capital_height,
       "font has no capital-H outline for sizing"},
      {{800, -200, 2000, std::nullopt}, FontSizeUnit::chatcut, "font has no capital-H outline for sizing"},
      // The capital-H check comes first, even for an em size on a face without em metrics.
      {{800, -200, std::nullopt, std::nullopt}, FontSizeUnit::em, "font has no capital-H outline for sizing"},
      {{800, -200, std::nullopt, 700}, FontSizeUnit::em, "font lacks em metrics"},
      {{800, -200, 2000, 0}, FontSizeUnit::visible_capital_height, "invalid font metrics for requested size"},
      {{800, -200, 2000, subnormal}, FontSizeUnit::chatcut, "invalid font metrics for requested size"},
      {{800, -200, inf, 700}, FontSizeUnit::em, "invalid font metrics for requested size"},
      {{800, -200, nan, 700}, FontSizeUnit::em, "invalid font metrics for requested size"},
      {{800, 800, 2000, 700}, FontSizeUnit::visible_capital_height, "invalid font metrics for requested size"},
      {{-100, 0, 2000, 700}, FontSizeUnit::em, "invalid font metrics for requested size"},
      {{inf, -200, 2000, 700}, FontSizeUnit::em, "invalid font metrics for requested size"},
  };
  for (const auto& c : cases) {
    auto scale = requested_font_scale(c.metrics, size_in(c.unit, 84, 1920), std::nullopt, 1080);
    ASSERT_FALSE(scale.ok()) << c.message;
    EXPECT_EQ(scale.error().single_line(), c.message);
  }
  // A legacy size needs none of them.
  EXPECT_TRUE(requested_font_scale({800, -200, std::nullopt, std::nullopt}, std::nullopt, 7.0, 1080).ok());
}

TEST(FontSizeConversionTest, VisibleCapitalHeightSizesPoppinsCapitalHToTheTarget) {
  auto font = resolve_caption_font(CaptionFont::poppins_semibold);
  ASSERT_TRUE(font.ok());
  const FontMetrics& metrics = font->metrics();
  auto visible = requested_font_scale(metrics, size_in(FontSizeUnit::visible_capital_height, 84, 1920), {}, 1080);
  auto chatcut = requested_font_scale(metrics, size_in(FontSizeUnit::chatcut, 84, 1920), {}, 1080);
  ASSERT_TRUE(visible.ok());
  ASSERT_TRUE(chatcut.ok());
  EXPECT_EQ(visible->font_px, chatcut->font_px);
  EXPECT_EQ(visible->target_capital_height_px, 47.25f);
  // Before rounding to the pixel grid the H is the target; on the grid it spans whole pixels around it.
  const float k = pixels_per_font_unit(metrics, visible->font_px);
  EXPECT_NEAR(*metrics.capital_h_height * k, 47.25f, 1e-3f);
  const float rendered = rendered_capital_height(*font, visible->font_px);
  EXPECT_GE(rendered, 47.25f);
  EXPECT_LE(rendered, 49.0f);
}

}  // namespace
}  // namespace zuvo
