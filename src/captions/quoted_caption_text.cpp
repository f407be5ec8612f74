/*
 * Decodes the text to code points, escapes the quote, the backslash and control characters, and
 * encodes the rest back to UTF-8 between double quotes.
 */
#include "captions/quoted_caption_text.h"

#include <cstdio>

#include "base/text.h"

namespace zuvo {
namespace {

// Picks the shortest UTF-8 form without checking for surrogates or too large values, so callers
// pass valid code points. U+00E9 takes the two-byte branch and gives C3 A9.
void append_code_point_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Tab, carriage return and line feed match too, but the caller's switch handles them first.
bool is_escaped_control_character(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string quoted_caption_text(std::string_view text) {
  std::string out = "\"";
  for (const char32_t c : utf8_code_points(text)) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      default:
        if (is_escaped_control_character(c)) {
          // Large enough because only code points up to U+009F get here: six characters and the
          // terminator.
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
          out += escape;
        } else {
          append_code_point_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace zuvo
