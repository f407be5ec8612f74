// The narrow text edit of Codex's config.toml. No C++ library edits TOML while
// keeping comments and layout, so toml++ reads and checks the document and
// these functions only splice the new entry into the text; every byte outside
// the insertion stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::pellan {

// A TOML basic string: `"` and `\` escaped, U+0000 to U+001F and U+007F as \uXXXX.
std::string toml_basic_string(std::string_view value);

// The byte offset of a position as toml++ reports it (1-based line, 1-based
// column counted in code points, a byte order mark on the first line not
// counted); none when the text has no such position.
std::optional<std::size_t> byte_offset_of(std::string_view text, std::uint32_t line, std::uint32_t column);

// The text with a new standard table [mcp_servers.zuvo-local-test] at its end,
// in the text's own line endings (CRLF when its first line ends so).
std::string with_appended_table(std::string_view text, std::string_view launcher, std::string_view workspace);

// The text with the entry as `zuvo-local-test = { ... }` in the inline table
// whose closing brace is at `closing_brace`.
std::string with_inline_entry(std::string_view text, std::size_t closing_brace, bool table_empty,
                              std::string_view launcher, std::string_view workspace);

}  // namespace zuvo::pellan
