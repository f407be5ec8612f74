/*
 * Checks the parsing of a Range header value against a known length, and the decimal reader for
 * its numbers. Each test walks a table in which nullopt stands for a refused value. An accepted
 * range has both ends included and cut to the content, so callers need no further clamping.
 */
#include <gtest/gtest.h>

#include "video/review_ui/byte_range.h"

namespace zuvo {
namespace {

TEST(ByteRangeTest, ServedAndRefusedValues) {
  struct Case {
    std::string value;
    std::uint64_t length;
    std::optional<ByteRange> range;
  };
  // With 1000 bytes the last index is 999: "5-" becomes 5 to 999 and "990-5000" becomes 990 to
  // 999. A start of 1000 is refused, and a length of 0 leaves no valid start.
  const std::vector<Case> cases = {
      {"bytes=0-0", 1000, ByteRange{0, 0}},
      {"bytes=5-", 1000, ByteRange{5, 999}},
      {"bytes=10-19", 1000, ByteRange{10, 19}},
      {"bytes=990-5000", 1000, ByteRange{990, 999}},
      {"bytes=0-18446744073709551615", 1000, ByteRange{0, 999}},
      {"bytes=+3-+4", 1000, ByteRange{3, 4}},
      {"bytes=999-999", 1000, ByteRange{999, 999}},
      {"bytes=-500", 1000, std::nullopt},
      {"bytes=0-1,5-6", 1000, std::nullopt},
      {"bytes=0-1, 5-6", 1000, std::nullopt},
      {"Bytes=0-1", 1000, std::nullopt},
      {"items=0-1", 1000, std::nullopt},
      {"bytes 0-1", 1000, std::nullopt},
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=1000-1200", 1000, std::nullopt},
      {"bytes=5-4", 1000, std::nullopt},
      {"bytes=5", 1000, std::nullopt},
      {"bytes=", 1000, std::nullopt},
      {"bytes=-", 1000, std::nullopt},
      {"bytes= 0-1", 1000, std::nullopt},
      {"bytes=0-1 ", 1000, std::nullopt},
      {"bytes=0x10-", 1000, std::nullopt},
      {"bytes=18446744073709551616-", 1000, std::nullopt},
      {"bytes=0-0", 0, std::nullopt},
      {"bytes=0-", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_byte_range(c.value, c.length), c.range) << c.value << " of " << c.length;
  }
}

TEST(ByteRangeTest, UnsignedDecimals) {
  // 18446744073709551615 is the largest 64-bit value. One more is refused and does not wrap to 0.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"0", 0},          {"+1", 1},           {"007", 7},         {"18446744073709551615", 18446744073709551615u},
      {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt}, {"1a", std::nullopt},
      {"++1", std::nullopt}, {" 1", std::nullopt}, {"18446744073709551616", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_unsigned_decimal(text), value) << text;
}

}  // namespace
}  // namespace zuvo
