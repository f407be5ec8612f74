// Text helpers with the engine's own rules (not the locale's).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The code points of `bytes`, decoded by the same rule as utf8_lossy.
std::u32string utf8_code_points(std::string_view bytes);
// A path as messages show it: its bytes, invalid UTF-8 replaced.
inline std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

// Trims characters with the Unicode White_Space property.
std::string_view trim_unicode_whitespace(std::string_view text);
bool is_blank(std::string_view text);
// The words between runs of Unicode white space.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

// Lines as programs print them: split at "\n", one "\r" dropped from the end of a
// line, and no empty last line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
std::string to_ascii_lower(std::string_view text);
// `text` between backticks, as messages and Markdown name a code word.
std::string in_backticks(std::string_view text);
// A word that closes a sentence: its last byte is '.', '!' or '?'.
inline bool ends_sentence(std::string_view text) {
  return text.ends_with('.') || text.ends_with('!') || text.ends_with('?');
}

}  // namespace zuvo
