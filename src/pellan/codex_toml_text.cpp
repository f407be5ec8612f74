/*
 * Builds the entry's TOML text and places it in a document by byte position, without parsing
 * anything itself. The caller decides between a table appended at the end and an entry inside an
 * inline table; for the latter it first turns the parser's line and column into a byte offset.
 * Both paths quote their values through the same string function.
 */
#include "pellan/codex_toml_text.h"

#include <cstdio>

#include "pellan/registration_entry.h"

namespace zuvo::pellan {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string line_ending_of(std::string_view text) {
  const auto feed = text.find('\n');
  // The first line feed decides for the whole text, and a text without one gets "\n". Testing
  // `feed > 0` avoids reading before the start when the text begins with a line feed.
  return feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r' ? "\r\n" : "\n";
}

std::string args_array(std::string_view workspace) {
  return "[" + toml_basic_string(kEngineLaunchArgument) + ", " + toml_basic_string(workspace) + "]";
}

}  // namespace

std::string toml_basic_string(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    // Where plain `char` is signed, UTF-8 bytes from 0x80 up would be negative and pass the `<
    // 0x20` test, so the comparison uses the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::optional<std::size_t> byte_offset_of(std::string_view text, std::uint32_t line, std::uint32_t column) {
  if (line == 0 || column == 0) return std::nullopt;
  std::size_t offset = 0;
  for (std::uint32_t at = 1; at < line; ++at) {
    const auto feed = text.find('\n', offset);
    if (feed == std::string_view::npos) return std::nullopt;
    offset = feed + 1;
  }
  if (line == 1 && text.starts_with(kByteOrderMark)) offset = kByteOrderMark.size();
  // Each step passes one whole code point: in `é}` the brace is column 2 but byte 2, as `é` takes
  // bytes 0 and 1.
  for (std::uint32_t at = 1; at < column; ++at) {
    if (offset >= text.size() || text[offset] == '\n') return std::nullopt;
    ++offset;
    while (offset < text.size() && is_continuation_byte(text[offset])) ++offset;
  }
  if (offset >= text.size()) return std::nullopt;
  return offset;
}

std::string with_appended_table(std::string_view text, std::string_view launcher, std::string_view workspace) {
  const std::string eol = line_ending_of(text);
  std::string out(text);
  // Without this, the header would join an unfinished last line.
  if (!out.empty() && !out.ends_with('\n')) out += eol;
  out += "[mcp_servers." + std::string(kServerName) + "]" + eol;
  out += "command = " + toml_basic_string(launcher) + eol;
  out += "args = " + args_array(workspace);
  return out;
}

std::string with_inline_entry(std::string_view text, std::size_t closing_brace, bool table_empty,
                              std::string_view launcher, std::string_view workspace) {
  const std::string entry = std::string(kServerName) + " = { command = " + toml_basic_string(launcher) +
                            ", args = " + args_array(workspace) + " }";
  // An inline table is one line without a trailing comma, so only blanks can
  // stand between its last value and the brace.
  std::size_t at = closing_brace;
  std::string inserted;
  if (table_empty) {
    // `{}` and `{ }` both end up as `{ entry }`, with one blank on each side.
    const bool blank_before = at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t');
    inserted = (blank_before ? "" : " ") + entry + " ";
  } else {
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    // The blanks stepped over stay after the entry: `{ a = 1 }` becomes `{ a = 1, entry }`.
    inserted = ", " + entry;
  }
  std::string out(text.substr(0, at));
  out += inserted;
  out += text.substr(at);
  return out;
}

}  // namespace zuvo::pellan
