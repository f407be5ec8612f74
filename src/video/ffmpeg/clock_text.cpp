/*
 * Reads exactly three colon-separated numbers, folding them into one total in base 60.
 */
#include "video/ffmpeg/clock_text.h"

#include "base/float_word.h"

namespace zuvo {

std::optional<double> clock_seconds(std::string_view text) {
  double sign = 1;
  if (text.starts_with('-')) {
    sign = -1;
    text.remove_prefix(1);
  }
  double total = 0;
  for (int part = 0; part < 3; ++part) {
    const auto colon = text.find(':');
    const bool last = part == 2;
    // "01:02" and "1:2:3:4" both fail here.
    if (last != (colon == std::string_view::npos)) return std::nullopt;
    const auto value = parse_float_word(last ? text : text.substr(0, colon));
    if (!value.ok() || !(*value >= 0)) return std::nullopt;
    // "00:01:02.5" runs 0, 1, 62.5.
    total = total * 60 + *value;
    if (!last) text.remove_prefix(colon + 1);
  }
  return sign * total;
}

}  // namespace zuvo
