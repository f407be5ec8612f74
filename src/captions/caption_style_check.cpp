/*
 * Validates caption styles and fills in their defaults. Small helpers test ranges and parse
 * colours; check_caption_style uses them to build the resolved style, and check_max_width_percent
 * runs the same check for its refusals alone. The resolved style has no font size, fit policy,
 * maximum width, highlight colour or placement, so those must be taken from the original style.
 * The last functions write a style or a position as JSON.
 */
#include "captions/caption_style_check.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "captions/font_size_conversion.h"

namespace zuvo {
namespace {

constexpr std::string_view kColourForm = "caption colours must use #RRGGBB";

// Both ends are included; NaN and the infinities fail whatever the limits are.
bool finite_within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// Returns -1 for a character that is no hexadecimal digit, which keeps it apart from the digit 0.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool soft_shadow_in_range(const SoftShadowStyle& shadow) {
  return finite_within(shadow.opacity, 0, 1) && finite_within(shadow.blur_px, 0, 30) &&
         finite_within(shadow.offset_x_px, -30, 30) && finite_within(shadow.offset_y_px, -30, 30);
}

}  // namespace

Result<RgbColor> parse_hex_color(std::string_view text) {
  // The length is tested first, so text[0] is not read from an empty view and indexes 1 to 6 exist
  // in the loop below.
  if (text.size() != 7 || text[0] != '#') return refusal(kColourForm);
  std::uint8_t bytes[3]{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Byte i comes from characters 1 + 2i and 2 + 2i: "#1A2b3C" gives 26, 43 and 60.
    const int high = hex_digit_value(text[1 + 2 * i]);
    const int low = hex_digit_value(text[2 + 2 * i]);
    if (high < 0 || low < 0) return refusal(kColourForm);
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return RgbColor{bytes[0], bytes[1], bytes[2]};
}

std::string format_hex_color(RgbColor color) {
  // Seven characters and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color.r, color.g, color.b);
  return text;
}

Result<ResolvedCaptionStyle> check_caption_style(const CaptionStyle& style) {
  if (style.font_size) {
    if (style.font_size_percent) return refusal("choose font_size OR legacy font_size_percent, not both");
    const CaptionFontSize& size = *style.font_size;
    const double reference = static_cast<double>(size.reference_height.value);
    // unit_scale divides by the reference height, so a zero must be refused here. With a reference
    // of 1080, sizes above 0 and up to 270 pixels pass.
    if (size.reference_height.value == 0 || !std::isfinite(size.pixels) || size.pixels <= 0 ||
        size.pixels > 0.25 * reference) {
      return refusal("font_size requires a positive reference_height and pixels in (0, 25% of reference_height]");
    }
  }
  // An unset percent is tested as the default 7, which passes, so a style that uses font_size gets
  // through this rule.
  if (!finite_within(style.font_size_percent.value_or(kDefaultFontSizePercent), 1, 15)) {
    return refusal("font_size_percent must be between 1 and 15");
  }
  if (style.center && !(finite_within(style.center->x, 0, 1) && finite_within(style.center->y, 0, 1))) {
    return refusal("text centre must be inside the normalized frame");
  }
  if (style.outline_px && !finite_within(*style.outline_px, 0, 10)) return refusal("outline_px must be 0 to 10");
  if (style.soft_shadow) {
    // An unset shadow is the hard one, so it does not allow a soft shadow.
    if (style.shadow != TextShadow::soft) return refusal("soft_shadow requires shadow=soft");
    if (!soft_shadow_in_range(*style.soft_shadow)) {
      return refusal("invalid soft_shadow: opacity 0..1, blur_px 0..30, offsets -30..30 required");
    }
  }
  ResolvedCaptionStyle resolved;
  resolved.line_spacing = style.line_spacing.value_or(kDefaultLineSpacing);
  if (!finite_within(resolved.line_spacing, 0.9, 2)) return refusal("line_spacing must be 0.9 to 2");
  resolved.background_opacity = style.background_opacity.value_or(kDefaultBackgroundOpacity);
  if (!finite_within(resolved.background_opacity, 0, 1)) {
    return refusal("background_opacity must be between 0 and 1");
  }
  resolved.text_color = ZUVO_TRY(parse_hex_color(style.text_color.value_or("#FFFFFF")));
  resolved.outline_color = ZUVO_TRY(parse_hex_color(style.outline_color.value_or("#000000")));
  if (style.background_color) resolved.background_color = ZUVO_TRY(parse_hex_color(*style.background_color));

  // These three stay optional, since unset has a meaning of its own for the reader; values that
  // are set have passed their range checks above.
  resolved.center = style.center;
  resolved.outline_px = style.outline_px;
  resolved.soft_shadow = style.soft_shadow;
  resolved.uppercase = style.uppercase.value_or(false);
  resolved.shadow = style.shadow.value_or(TextShadow::hard);
  resolved.position = style.position.value_or(CaptionPosition::bottom_center);
  resolved.font = style.font.value_or(CaptionFont::sans);
  return resolved;
}

Status check_max_width_percent(const CaptionStyle& style) {
  if (style.max_width_percent && !finite_within(*style.max_width_percent, 10, 96)) {
    return refusal("max_width_percent must be between 10 and 96");
  }
  // Only success or refusal matters here; the resolved style is dropped.
  ZUVO_TRY(check_caption_style(style));
  if (style.highlight_color) ZUVO_TRY(parse_hex_color(*style.highlight_color));
  return {};
}

Json caption_style_to_value(const CaptionStyle& style) { return generic_value_of(style); }

Json caption_position_to_value(CaptionPosition position) { return std::string(enum_word(position)); }

// Writes the same word as caption_position_to_value, so both forms agree.
void write_caption_position_json(OrderedJson& document, std::string_view key, CaptionPosition position) {
  document[std::string(key)] = std::string(enum_word(position));
}

}  // namespace zuvo
