/*
 * Parses ffprobe's "N:D" pixel shape into a reduced ratio and writes it in two notations, one for
 * filters and one for messages. Reducing on input makes equal shapes compare equal.
 */
#include "video/pixel_ratio.h"

#include <charconv>
#include <numeric>

namespace zuvo {
namespace {

// Digits must fill the text: empty, signed, trailing or overflowing input gives none.
std::optional<std::uint32_t> count_of(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

Result<PixelRatio> parse_pixel_ratio(std::optional<std::string_view> text) {
  if (!text || *text == "N/A") return PixelRatio{};
  // Splits at the first colon; in "1:2:3" the second half "2:3" is no count, so the text is
  // refused.
  const auto colon = text->find(':');
  const auto num = colon == std::string_view::npos ? std::nullopt : count_of(text->substr(0, colon));
  const auto den = colon == std::string_view::npos ? std::nullopt : count_of(text->substr(colon + 1));
  if (!num || !den) {
    return Error("ffprobe returned invalid sample_aspect_ratio: " + std::string(*text), ErrorKind::invalid_input);
  }
  // A zero on either side counts as unstated and gives the default 1:1.
  if (*num == 0 || *den == 0) return PixelRatio{};
  // "40:30" has the divisor 10 and becomes 4:3.
  const std::uint32_t common = std::gcd(*num, *den);
  return PixelRatio{*num / common, *den / common};
}

std::string pixel_ratio_text(PixelRatio ratio) {
  if (ratio.square()) return "1";
  return std::to_string(ratio.num) + "/" + std::to_string(ratio.den);
}

std::string pixel_ratio_label(PixelRatio ratio) {
  return std::to_string(ratio.num) + ":" + std::to_string(ratio.den);
}

}  // namespace zuvo
