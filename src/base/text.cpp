/*
 * Scans UTF-8 by hand and builds validation, lossy repair, decoding, trimming and word splitting
 * on one step function, next_sequence. Its result is positive for a valid sequence and negative
 * for an invalid prefix but never zero, so each loop that adds its magnitude moves forward. Line
 * splitting and case folding work on single bytes, which is sound because ASCII bytes do not occur
 * inside a multi-byte sequence. The functions that give string views point into the caller's text,
 * which must outlive them.
 */
#include "base/text.h"

#include <cstdint>

namespace zuvo {
namespace {

// Length of the valid UTF-8 sequence at `pos`, or the length of its maximal
// invalid prefix as a negative number (at least -1).
int next_sequence(std::string_view s, std::size_t pos) {
  // Where char is signed, bytes from 0x80 up would be negative and fail the range tests below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  int length = 0;
  // Bounds for the second byte only; some lead bytes narrow them.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate, U+D800 to U+DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Likewise F0 needs 90 or more to avoid an overlong form, and F4 at most 8F to stay within
    // U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    // Text cut short: the i bytes that fitted form the prefix, so a final E2 82 gives -2 and
    // becomes one U+FFFD.
    if (pos + i >= s.size()) return -i;
    const unsigned char b = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    // The offending byte is not counted, so it is read again as a new lead: E2 41 gives -1 and the
    // "A" survives.
    if (b < lo || b > hi) return -i;
  }
  return length;
}

// Decodes one valid sequence; `length` comes from next_sequence.
std::uint32_t decode(std::string_view s, std::size_t pos, int length) {
  const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[pos + i])); };
  switch (length) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = 0x20AC.
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Bytes outside A to Z pass unchanged, so multi-byte characters stay intact.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int length = next_sequence(bytes, pos);
    if (length < 0) return false;
    pos += static_cast<std::size_t>(length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int length = next_sequence(bytes, pos);
    if (length > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
      pos += static_cast<std::size_t>(length);
    } else {
      out += "\xEF\xBF\xBD";
      pos += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

std::u32string utf8_code_points(std::string_view bytes) {
  std::u32string out;
  // Each step consumes at least one byte per code point, so this capacity is enough.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int length = next_sequence(bytes, pos);
    if (length > 0) {
      out.push_back(static_cast<char32_t>(decode(bytes, pos, length)));
      pos += static_cast<std::size_t>(length);
    } else {
      out.push_back(U'\uFFFD');
      pos += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Walk valid sequences; invalid bytes are not white space and stop the trim.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const int length = next_sequence(text, pos);
    const std::size_t step = static_cast<std::size_t>(length > 0 ? length : -length);
    const bool white = length > 0 && is_white_space(decode(text, pos, length));
    if (!white) {
      if (begin == text.size()) begin = pos;
      // Moves past each non-white character, so inner white space is kept: " a b " ends with begin
      // 1 and end 4, giving "a b".
      end = pos + step;
    }
    pos += step;
  }
  // No character was kept, so end is still 0 and end - begin could wrap.
  if (begin == text.size()) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  // text.size() stands for "no word open"; it cannot be a real start, since pos stays below it.
  std::size_t word_start = text.size();
  for (std::size_t pos = 0; pos < text.size();) {
    const int length = next_sequence(text, pos);
    const std::size_t step = static_cast<std::size_t>(length > 0 ? length : -length);
    const bool white = length > 0 && is_white_space(decode(text, pos, length));
    if (white && word_start != text.size()) {
      words.push_back(text.substr(word_start, pos - word_start));
      word_start = text.size();
    } else if (!white && word_start == text.size()) {
      word_start = pos;
    }
    pos += step;
  }
  // A word that runs to the end has no white space after it to close it.
  if (word_start != text.size()) words.push_back(text.substr(word_start));
  return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Done for a last line without a newline too; "a\r\n\nb" gives "a", "" and "b".
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string in_backticks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '`';
  out += text;
  out += '`';
  return out;
}

}  // namespace zuvo
