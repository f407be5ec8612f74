// A caption font size in a stated unit at a stated reference canvas height.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

// `chatcut` and `visible_capital_height` both measure a capital letter, `em` the font's em.
// Capitals are usually shorter than the em, so the same pixel number gives larger text in the
// first two.
enum class FontSizeUnit { chatcut, visible_capital_height, em };

template <>
struct EnumInfo<FontSizeUnit> {
  static constexpr std::string_view name = "FontSizeUnit";
  static constexpr std::array values = {
      EnumValue<FontSizeUnit>{FontSizeUnit::chatcut, "chatcut",
                              "Zuvo compatibility v1: interpret imported approximate Chatcut pixels as\n"
                              "visible capital-H height. Inferred from references, not official Chatcut units."},
      EnumValue<FontSizeUnit>{FontSizeUnit::visible_capital_height, "visible_capital_height"},
      EnumValue<FontSizeUnit>{FontSizeUnit::em, "em",
                              "Conventional font-em pixels, NOT points or visible capital height."},
  };
};

// States a proportion: 96 pixels at a reference height of 1920 is 5% of the canvas height, and 480
// is the most allowed there. The zero defaults are placeholders to be filled in.
struct CaptionFontSize {
  FontSizeUnit unit = FontSizeUnit::visible_capital_height;
  double pixels = 0;
  U32 reference_height{0};

  static constexpr std::string_view record_name = "CaptionFontSize";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("unit", &CaptionFontSize::unit, ""),
        field("pixels", &CaptionFontSize::pixels,
              "Size in the specified unit at reference_height; positive, at most 25% of it."),
        field("reference_height", &CaptionFontSize::reference_height,
              "Height of the prompt's reference canvas, e.g. 1920 for 1080x1920."),
    };
  }
  // Compares the members, not the proportion: 48 at 960 and 96 at 1920 are unequal.
  bool operator==(const CaptionFontSize&) const = default;
};

}  // namespace zuvo
