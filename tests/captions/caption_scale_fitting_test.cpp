#include "captions/caption_scale_fitting.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(CaptionShrinkFloor, OnlyStylesThatMayShrinkGetAFloorBelowTheRequestedScale) {
  const CaptionFontSize unit_size{FontSizeUnit::visible_capital_height, 40, U32{1080}};
  const struct {
    std::optional<CaptionFontSize> font_size;
    std::optional<FontFitPolicy> fit_policy;
    float requested_px;
    std::uint32_t frame_height;
    float floor_px;
  } cases[] = {
      {std::nullopt, std::nullopt, 76, 1080, 22},  // legacy size: round(21.6)
      {std::nullopt, std::nullopt, 15, 1080, 15},  // never above the requested scale
      {std::nullopt, std::nullopt, 13, 180, 8},    // round(3.6) is below the 8-pixel floor
      {std::nullopt, FontFitPolicy::preserve, 76, 1080, 76},
      {unit_size, std::nullopt, 60, 1080, 60},  // a unit size preserves unless told to shrink
      {unit_size, FontFitPolicy::shrink, 60, 1920, 38},
  };
  for (const auto& c : cases) {
    CaptionStyle style;
    style.font_size = c.font_size;
    style.fit_policy = c.fit_policy;
    EXPECT_EQ(caption_shrink_floor(style, c.requested_px, c.frame_height), c.floor_px)
        << c.requested_px << " on " << c.frame_height;
  }
}

// The words measure `width_per_px` pixels per pixel of scale, plus `fixed` pixels.
struct LinearWord {
  float width_per_px = 0;
  std::uint32_t fixed = 0;
  std::uint32_t operator()(float s) const {
    return static_cast<std::uint32_t>(std::ceil(width_per_px * s)) + fixed;
  }
};

TEST(CaptionScaleFitting, TriesAtMostEightScalesEachAtLeastATenthSmaller) {
  const struct {
    const char* label;
    CaptionScaleLimits limits;
    LinearWord word;
    std::size_t scales_tried;
    std::optional<float> fitted_px;
  } cases[] = {
      {"fits as requested", {60, 22, 0, 600}, {4, 0}, 1, 60.0f},
      {"preserved size never shrinks", {60, 60, 0, 300}, {10, 0}, 1, std::nullopt},
      // 1000 px at 76 against 270 px of room: the reduction would go below the floor.
      {"stops at the floor and fits there", {76, 22, 0, 324}, {1000.0f / 76, 0}, 2, 22.0f},
      {"fails at the floor", {76, 22, 0, 324}, {16, 0}, 2, std::nullopt},
      // A width that does not shrink with the scale, just over the 584 px of room: each
      // reduction is the tenth, and after eight scales the last is still far above the floor.
      {"eight scales and no more", {20, 1, 0, 600}, {0, 600}, 8, std::nullopt},
      // A word of no width with no room: the scale drops by 0.8 × 0.98 and the padding with it.
      {"no room and no width", {100, 8, 0, 60}, {0, 0}, 2, 100.0f * 0.8f * 0.98f},
  };
  for (const auto& c : cases) {
    std::vector<float> tried;
    const auto fitted = fit_caption_scale(c.limits, [&](float s) {
      tried.push_back(s);
      return c.word(s);
    });
    EXPECT_EQ(tried.size(), c.scales_tried) << c.label;
    for (std::size_t k = 1; k < tried.size(); ++k) {
      EXPECT_LE(tried[k], tried[k - 1] * 0.9f) << c.label;
      EXPECT_GE(tried[k], c.limits.shrink_floor_px) << c.label;
    }
    ASSERT_EQ(fitted.has_value(), c.fitted_px.has_value()) << c.label;
    if (fitted) {
      EXPECT_EQ(fitted->font_px, *c.fitted_px) << c.label;
    }
  }
}

TEST(CaptionScaleFitting, PaddingIsAThirdOfTheScaleButNeverBelowEightOrTheShadow) {
  const struct {
    float s;
    std::int64_t shadow_extent;
    std::int64_t padding;
  } cases[] = {
      {25, 0, 9},    // 9.0
      {22, 0, 8},    // 7.92
      {100, 0, 36},  // 36.0
      {76, 0, 27},   // 27.36
      {20, 30, 30},
  };
  for (const auto& c : cases) {
    const auto fitted = fit_caption_scale({c.s, c.s, c.shadow_extent, 400}, LinearWord{0, 10});
    ASSERT_TRUE(fitted.has_value()) << c.s;
    EXPECT_EQ(fitted->padding, c.padding) << c.s;
    EXPECT_EQ(fitted->available, 400 - 2 * c.padding) << c.s;
  }
  // The card must be wider than its padding even for a text of no width.
  EXPECT_FALSE(fit_caption_scale({20, 20, 0, 16}, LinearWord{0, 0}).has_value());
}

}  // namespace
}  // namespace zuvo
