// The style check every caption style passes before use, the resolved style that layout
// and drawing read, and a style's written form as a generic JSON value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "captions/caption_style.h"

namespace zuvo {

struct RgbColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const RgbColor&) const = default;
};

inline constexpr double kDefaultBackgroundOpacity = 0.72;
inline constexpr double kDefaultLineSpacing = 1.18;

// A style with every default applied.
struct ResolvedCaptionStyle {
  std::optional<TextCenter> center;
  // Unset: the width follows from the font scale.
  std::optional<double> outline_px;
  std::optional<SoftShadowStyle> soft_shadow;
  double background_opacity = kDefaultBackgroundOpacity;
  double line_spacing = kDefaultLineSpacing;
  std::optional<RgbColor> background_color;
  bool uppercase = false;
  TextShadow shadow = TextShadow::hard;
  CaptionPosition position = CaptionPosition::bottom_center;
  CaptionFont font = CaptionFont::sans;
  RgbColor text_color{255, 255, 255};
  RgbColor outline_color{0, 0, 0};
};

// "#RRGGBB", digits of either case; anything else is "caption colours must use #RRGGBB".
Result<RgbColor> parse_hex_color(std::string_view text);
// "#" and the red, green and blue bytes as upper-case hexadecimal digits.
std::string format_hex_color(RgbColor color);

// The rules in their order, the first failure winning; nothing is clamped.
Result<ResolvedCaptionStyle> check_caption_style(const CaptionStyle& style);

// The whole-style check: the width range first, then check_caption_style, then the highlight colour.
Status check_max_width_percent(const CaptionStyle& style);

// Unset members as null, except `font_size` and `fit_policy`, which are left out; keys in byte order.
Json caption_style_to_value(const CaptionStyle& style);

// The position's string ("bottom_center"), as a generic value and into a document written member by member.
Json caption_position_to_value(CaptionPosition position);
void write_caption_position_json(OrderedJson& document, std::string_view key, CaptionPosition position);

}  // namespace zuvo
