#include "video/ffmpeg_numbers.h"

#include <array>
#include <charconv>

namespace zuvo {
namespace {

// Fixed notation of the largest double (309 digits) with its fraction fits.
constexpr std::size_t kDoubleTextBytes = 400;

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

std::string escape_filter_value(std::string_view text) {
  return backslash_escape(backslash_escape(text, kOptionSpecials), kGraphSpecials);
}

}  // namespace zuvo
