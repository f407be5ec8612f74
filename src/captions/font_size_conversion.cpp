/*
 * Computes the font scale asked for at a given frame height, before any shrinking. A size in a
 * unit is converted through the font's metrics and can be refused; the legacy percentage uses no
 * metrics and gives no target capital height.
 */
#include "captions/font_size_conversion.h"

#include <cmath>

namespace zuvo {
namespace {

RequestedFontScale legacy_scale(std::optional<double> font_size_percent, std::uint32_t frame_height) {
  // At height 1080 the default 7 percent gives 75.6, rounded to 76.
  const double percent = font_size_percent.value_or(kDefaultFontSizePercent);
  // std::round takes halves away from zero.
  return {static_cast<float>(std::round(static_cast<double>(frame_height) * percent / 100.0)), std::nullopt};
}

Result<RequestedFontScale> unit_scale(const FontMetrics& metrics, const CaptionFontSize& size,
                                      std::uint32_t frame_height) {
  // Needed for em sizes too, because the result also reports the capital height.
  if (!metrics.capital_h_height) return Error("font has no capital-H outline for sizing", ErrorKind::invalid_input);
  float denominator = *metrics.capital_h_height;
  if (size.unit == FontSizeUnit::em) {
    if (!metrics.units_per_em) return Error("font lacks em metrics", ErrorKind::invalid_input);
    denominator = *metrics.units_per_em;
  }
  const float height_units = metrics.ascent - metrics.descent;
  // isnormal turns away zero, subnormal, infinite and NaN divisors; the sign is tested separately.
  if (!std::isnormal(denominator) || denominator < 0 || !std::isfinite(height_units) || !(height_units > 0)) {
    return Error("invalid font metrics for requested size", ErrorKind::invalid_input);
  }
  // 54 pixels at reference 1080 become 96 on a frame 1920 high. In em, with 1000 units per em, a
  // span of 1200 and capitals of 700, the scale is 115.2 and the capital height 67.2.
  const auto target = static_cast<float>(size.pixels * static_cast<double>(frame_height) /
                                         static_cast<double>(size.reference_height.value));
  return RequestedFontScale{height_units * target / denominator, *metrics.capital_h_height * target / denominator};
}

}  // namespace

Result<RequestedFontScale> requested_font_scale(const FontMetrics& metrics,
                                                const std::optional<CaptionFontSize>& font_size,
                                                std::optional<double> font_size_percent,
                                                std::uint32_t frame_height) {
  if (font_size) return unit_scale(metrics, *font_size, frame_height);
  return legacy_scale(font_size_percent, frame_height);
}

}  // namespace zuvo
