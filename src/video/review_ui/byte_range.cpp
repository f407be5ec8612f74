/*
 * Reads a Range header value into inclusive byte positions. The text after the unit is split at
 * its first dash and both parts go through the same decimal reader, so a second range or a space
 * fails there as a non-digit.
 */
#include "video/review_ui/byte_range.h"

#include <limits>

namespace zuvo {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<ByteRange> parse_byte_range(std::string_view value, std::uint64_t length) {
  constexpr std::string_view kUnit = "bytes=";
  if (!value.starts_with(kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const auto dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // An empty start part is a suffix range, which is not served.
  const auto start = parse_unsigned_decimal(value.substr(0, dash));
  // A zero length must leave here, or length - 1 below would wrap to the largest value.
  if (!start || length == 0) return std::nullopt;
  const std::string_view end_part = value.substr(dash + 1);
  std::uint64_t end = length - 1;
  if (!end_part.empty()) {
    const auto asked = parse_unsigned_decimal(end_part);
    if (!asked) return std::nullopt;
    if (*asked < end) end = *asked;
  }
  // With length 100, "bytes=10-500" gives 10 to 99, while "bytes=100-" gives none.
  if (*start > end) return std::nullopt;
  return ByteRange{*start, end};
}

}  // namespace zuvo
