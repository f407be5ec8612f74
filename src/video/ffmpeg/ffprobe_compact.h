// FFprobe's compact writer: one line per section, "section|key=value|key=value", or the
// fields alone when the section name is left off. Read as views into the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvo {

struct CompactLine {
  // Empty when the line starts with a field.
  std::string_view section;
  std::vector<std::pair<std::string_view, std::string_view>> fields;

  std::optional<std::string_view> operator[](std::string_view key) const;
};

// Tokens without "=" after the first (a nested "side_data" mark, say) are passed over.
CompactLine parse_compact_line(std::string_view text);
// The same into a line kept across calls, so a long listing reuses one field buffer.
void parse_compact_line(std::string_view text, CompactLine& into);

// A whole decimal integer; FFprobe writes "N/A" for a value it does not have.
std::optional<std::int64_t> compact_integer(std::optional<std::string_view> text);

}  // namespace zuvo
