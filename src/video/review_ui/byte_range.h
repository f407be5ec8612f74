// The one kind of Range header the review server serves: "bytes=" with one start.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zuvo {

// Both ends inclusive, start <= end < the sample's length.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// An unsigned decimal number with an optional leading "+"; none for an empty text, a sign
// alone, any other character or an overflow.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// The range `value` asks of `length` bytes, or none when this server does not serve it:
// "bytes=" exactly; a start (no suffix ranges); an end lowered to length - 1 or empty for
// the rest; nothing else (one range only); length > 0 and start <= end.
std::optional<ByteRange> parse_byte_range(std::string_view value, std::uint64_t length);

}  // namespace zuvo
