#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

bool is_key_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'';
}

// The rest of `text` after a run of `c`, and whether the run had at least one `c`.
std::string_view skip_run(std::string_view text, char c, bool& found) {
  const auto end = text.find_first_not_of(c);
  const std::size_t length = end == std::string_view::npos ? text.size() : end;
  found = length > 0;
  return text.substr(length);
}

// `prefix` followed by one or more `tail`.
bool is_prefix_then_run(std::string_view key, std::string_view prefix, char tail) {
  if (!key.starts_with(prefix)) return false;
  bool found = false;
  return skip_run(key.substr(prefix.size()), tail, found).empty() && found;
}

}  // namespace

std::string normalize_word_key(std::string_view text) {
  std::string key;
  for (const char c : text) {
    if (!is_key_byte(c)) continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

bool is_filler_word(std::string_view key) {
  if (key == "er" || is_prefix_then_run(key, "er", 'm')) return true;
  if (is_prefix_then_run(key, "u", 'm') || is_prefix_then_run(key, "u", 'h')) return true;
  bool has_a = false;
  bool has_h = false;
  const auto after_a = skip_run(key, 'a', has_a);
  return has_a && skip_run(after_a, 'h', has_h).empty() && has_h;
}

}  // namespace zuvo
