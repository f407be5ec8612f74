/*
 * Splits a line at its bars and each token at its first equals sign. Names and values are views
 * into the caller's text, which must outlive the line. Lookup scans the fields in order, so the
 * first of two equal keys wins.
 */
#include "video/ffmpeg/ffprobe_compact.h"

#include <charconv>

namespace zuvo {

std::optional<std::string_view> CompactLine::operator[](std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return std::nullopt;
}

CompactLine parse_compact_line(std::string_view text) {
  CompactLine line;
  parse_compact_line(text, line);
  return line;
}

void parse_compact_line(std::string_view text, CompactLine& line) {
  line.section = {};
  line.fields.clear();
  std::size_t from = 0;
  bool first = true;
  while (from <= text.size()) {
    const auto bar = text.find('|', from);
    const auto token = text.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
    const auto equals = token.find('=');
    // Only the first token can name the section, and only without an equals sign.
    if (first && equals == std::string_view::npos) {
      line.section = token;
    } else if (equals != std::string_view::npos) {
      // A value may itself hold "=": "a=b=c" gives "a" and "b=c".
      line.fields.emplace_back(token.substr(0, equals), token.substr(equals + 1));
    }
    first = false;
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
}

std::optional<std::int64_t> compact_integer(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  const auto [stop, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Overflow fails by the error code, "12x" by the stop position.
  if (error != std::errc() || stop != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace zuvo
