// The caption style: a set of optional overrides of a layer's look, read from tool
// arguments and from files, and described in the tools' input schemas.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "base/result.h"
#include "captions/caption_font.h"
#include "captions/caption_font_size.h"
#include "captions/caption_position.h"
#include "captions/text_center.h"

namespace zuvo {

// Declares the caption style as a plain record of optional overrides, with the enums and the
// shadow record it holds. The EnumInfo tables pair enumerators with their words, and the fields()
// lists pair members with their keys and descriptions, which gives the generic record code what it
// works from. The records do not enforce ranges or conflicts between members: check_caption_style
// does that and fills in defaults. The font scale is settled separately, by requested_font_scale
// and caption_shrink_floor.
enum class FontFitPolicy { preserve, shrink };

template <>
struct EnumInfo<FontFitPolicy> {
  static constexpr std::string_view name = "FontFitPolicy";
  static constexpr std::array values = {
      EnumValue<FontFitPolicy>{FontFitPolicy::preserve, "preserve"},
      EnumValue<FontFitPolicy>{FontFitPolicy::shrink, "shrink"},
  };
};

// Only soft can be combined with a SoftShadowStyle.
enum class TextShadow { none, soft, hard };

template <>
struct EnumInfo<TextShadow> {
  static constexpr std::string_view name = "TextShadow";
  static constexpr std::array values = {
      EnumValue<TextShadow>{TextShadow::none, "none"},
      EnumValue<TextShadow>{TextShadow::soft, "soft"},
      EnumValue<TextShadow>{TextShadow::hard, "hard"},
  };
};

// A custom black soft shadow; pixels are at a 1080-pixel frame width.
struct SoftShadowStyle {
  // The zero defaults of these four members lie within the ranges that soft_shadow_in_range
  // accepts, and describe a shadow with no opacity.
  double opacity = 0;
  double blur_px = 0;
  double offset_x_px = 0;
  double offset_y_px = 0;

  static constexpr std::string_view record_name = "SoftShadowStyle";
  static constexpr bool sequence_form = true;
  // Each entry ties a key to a member pointer, so a member left out of this list has no key.
  static constexpr auto fields() {
    return std::tuple{
        field("opacity", &SoftShadowStyle::opacity, "Opacity, 0..1."),
        field("blur_px", &SoftShadowStyle::blur_px,
              "Gaussian blur sigma, 0..30px at 1080px frame width. Zero is unblurred."),
        field("offset_x_px", &SoftShadowStyle::offset_x_px, "Signed offset, -30..30px at 1080px frame width."),
        field("offset_y_px", &SoftShadowStyle::offset_y_px, ""),
    };
  }
  // Compares the doubles exactly, without a tolerance, so a NaN member makes a shadow unequal even
  // to itself.
  bool operator==(const SoftShadowStyle&) const = default;
};

// Every member is optional: an unset one takes the default the style check resolves.
struct CaptionStyle {
  // Kept as text and parsed by check_max_width_percent; check_caption_style does not look at it.
  std::optional<std::string> highlight_color;
  std::optional<CaptionFont> font;
  // Must lie in 1..15 when set. The result is rounded to a whole pixel scale by legacy_scale.
  std::optional<double> font_size_percent;
  // Setting this also turns shrinking off unless fit_policy allows it, see caption_shrink_floor.
  std::optional<CaptionFontSize> font_size;
  // When set, it decides alone, whichever size member is used: shrink lets a font_size be reduced,
  // and preserve holds a font_size_percent at its requested scale.
  std::optional<FontFitPolicy> fit_policy;
  // The range is tested by check_max_width_percent, not by check_caption_style.
  std::optional<double> max_width_percent;
  std::optional<std::string> text_color;
  std::optional<std::string> outline_color;
  // Has no default colour, unlike the text and outline: unset remains unset in the resolved style.
  std::optional<std::string> background_color;
  std::optional<double> background_opacity;
  std::optional<bool> uppercase;
  std::optional<CaptionPosition> position;
  // Both coordinates must lie in 0..1. It is carried to the resolved style beside position, so a
  // reader has to look at it first for the override to take effect.
  std::optional<TextCenter> center;
  // Allowed range 0..10. Unset and zero differ: zero means no outline, while unset leaves the
  // width to the font scale.
  std::optional<double> outline_px;
  std::optional<TextShadow> shadow;
  // Refused unless shadow is explicitly soft, because an unset shadow resolves to hard.
  std::optional<SoftShadowStyle> soft_shadow;
  // Must lie in 0.9..2.
  std::optional<double> line_spacing;
  std::optional<CaptionPlacement> placement;

  static constexpr std::string_view record_name = "CaptionStyle";
  static constexpr bool sequence_form = true;
  // The two entries marked omitted_when_absent leave no key behind when unset, so a written style
  // shows a size or fit policy only if one was chosen.
  static constexpr auto fields() {
    return std::tuple{
        field("highlight_color", &CaptionStyle::highlight_color,
              "Active spoken word colour, #RRGGBB. Unset means no highlighting."),
        field("font", &CaptionStyle::font, ""),
        field("font_size_percent", &CaptionStyle::font_size_percent,
              "Legacy renderer font scale as a percent of frame height, not the height of visible ink.\n"
              "Defaults to 7.0 only when font_size is absent. Do not use for imported px sizes."),
        field("font_size", &CaptionStyle::font_size,
              "Prompt pixel size at a reference canvas height. For imported Chatcut prompts\n"
              "pass unit=chatcut with the original number; the engine converts it using font metrics.\n"
              "Mutually exclusive with font_size_percent.")
            .omitted_when_absent(),
        field("fit_policy", &CaptionStyle::fit_policy,
              "New font_size defaults to preserve (fail if a word cannot fit), legacy sizes\n"
              "default to shrink. Only allow shrink when the prompt permits it.")
            .omitted_when_absent(),
        field("max_width_percent", &CaptionStyle::max_width_percent,
              "Maximum card width as percent of frame width (10..96), including padding.\n"
              "Unset preserves the named-position default (44 or 78 percent)."),
        field("text_color", &CaptionStyle::text_color, "Default text colour as #RRGGBB. Defaults to #FFFFFF."),
        field("outline_color", &CaptionStyle::outline_color, "Outline colour as #RRGGBB. Defaults to #000000."),
        field("background_color", &CaptionStyle::background_color, "Optional caption-card colour as #RRGGBB."),
        field("background_opacity", &CaptionStyle::background_opacity,
              "Caption-card opacity from 0.0 to 1.0. Defaults to 0.72."),
        field("uppercase", &CaptionStyle::uppercase, ""),
        field("position", &CaptionStyle::position, ""),
        field("center", &CaptionStyle::center, "Exact normalized centre, overriding the named anchor."),
        field("outline_px", &CaptionStyle::outline_px,
              "Outline width in pixels at 1080px frame width. Zero disables it."),
        field("shadow", &CaptionStyle::shadow, "Independent shadow treatment. Defaults to legacy hard shadow."),
        field("soft_shadow", &CaptionStyle::soft_shadow,
              "Custom black soft shadow; requires shadow=\"soft\". Pixels are at 1080px width."),
        field("line_spacing", &CaptionStyle::line_spacing, "Line spacing multiplier. Defaults to 1.18."),
        field("placement", &CaptionStyle::placement, "exact (default) or avoid_regions. See CaptionPlacement."),
    };
  }
};

// From tool arguments (a parsed value) and from files (text, faults with their line and column).
Result<CaptionStyle> caption_style_from_value(const Json& value);
Result<CaptionStyle> caption_style_from_json(std::string_view text);

}  // namespace zuvo
