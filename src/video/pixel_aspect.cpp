/*
 * Turns ffprobe's "N:D" sample aspect ratio into a reduced fraction and writes such a fraction
 * back as "N/D", or "1" when it is square.
 */
#include "video/pixel_aspect.h"

#include <charconv>
#include <numeric>

namespace zuvo {
namespace {

// The whole text must be one unsigned number: "", "12a", "-1" and "4294967296" all give none.
std::optional<std::uint32_t> count_of(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

Result<PixelAspect> parse_pixel_aspect(std::optional<std::string_view> text) {
  if (!text || *text == "N/A") return PixelAspect{};
  const auto colon = text->find(':');
  const auto num = colon == std::string_view::npos ? std::nullopt : count_of(text->substr(0, colon));
  const auto den = colon == std::string_view::npos ? std::nullopt : count_of(text->substr(colon + 1));
  if (!num || !den) {
    return Error("ffprobe returned invalid sample_aspect_ratio: " + std::string(*text), ErrorKind::invalid_input);
  }
  if (*num == 0 || *den == 0) return PixelAspect{};
  // Both counts are above zero here, so the divisor is at least 1. For "128:90" it is 2, giving
  // 64/45.
  const std::uint32_t common = std::gcd(*num, *den);
  return PixelAspect{*num / common, *den / common};
}

std::string pixel_aspect_text(PixelAspect aspect) {
  if (aspect.square()) return "1";
  return std::to_string(aspect.num) + "/" + std::to_string(aspect.den);
}

}  // namespace zuvo
