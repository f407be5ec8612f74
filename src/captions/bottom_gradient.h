// A black gradient over the bottom of the frame, drawn under the caption layers.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

inline constexpr double kDefaultGradientCurveExponent = 2.0;

struct BottomGradient {
  // Of the frame height.
  double height_fraction = 0;
  // Reached at the bottom row; the top row is transparent.
  double opacity = 0;
  // Unset: kDefaultGradientCurveExponent.
  std::optional<double> curve_exponent;

  static constexpr std::string_view record_name = "BottomGradient";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("height_fraction", &BottomGradient::height_fraction, "Fraction of frame height, from 0.05 to 0.4."),
        field("opacity", &BottomGradient::opacity, "Maximum black opacity at the bottom, from 0 to 0.3."),
        field("curve_exponent", &BottomGradient::curve_exponent,
              "Fade exponent, 0.25..4. Lower values darken earlier; unset retains 2."),
    };
  }
  bool operator==(const BottomGradient&) const = default;
};

}  // namespace zuvo
