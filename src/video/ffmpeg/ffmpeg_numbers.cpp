#include "video/ffmpeg/ffmpeg_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace zuvo {
namespace {

// Fixed notation of the largest double (309 digits) with its fraction fits.
constexpr std::size_t kDoubleTextBytes = 400;

// Outside [1e-4, 1e16) a non-zero score is written with an exponent.
constexpr double kExponentBelow = 1e-4;
constexpr double kExponentFrom = 1e16;

// Characters the option parser (key=value:key=value) treats specially.
constexpr std::string_view kOptionSpecials = "\\':";
// Characters the graph parser treats specially, after the option level is escaped.
constexpr std::string_view kGraphSpecials = "\\'[],;";

std::string backslash_escape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (specials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string ffmpeg_seconds(double seconds) {
  std::array<char, kDoubleTextBytes> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed, 6);
  return std::string(buffer.data(), written.ptr);
}

std::string shortest_decimal(double value) {
  std::array<char, kDoubleTextBytes> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

std::string seconds_in_message(double seconds) {
  if (!std::isfinite(seconds)) return "no duration";
  return shortest_decimal(std::round(seconds * 1000) / 1000) + " seconds";
}

std::string shortest_decimal_with_exponent(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  std::array<char, kDoubleTextBytes> buffer{};
  if (value != 0 && (magnitude < kExponentBelow || magnitude >= kExponentFrom)) {
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    // to_chars writes "2.5e-05" and "1e+16"; the exponent goes without its "+" and padding zeros.
    const std::string_view text(buffer.data(), written.ptr - buffer.data());
    const std::size_t e = text.find('e');
    std::string out(text.substr(0, e + 1));
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '-') out += '-';
    if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    return out + std::string(exponent);
  }
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string out(buffer.data(), written.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string escape_filter_value(std::string_view text) {
  return backslash_escape(backslash_escape(text, kOptionSpecials), kGraphSpecials);
}

}  // namespace zuvo
