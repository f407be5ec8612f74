/*
 * Runs utf8_code_points over a table of byte strings and compares the UTF-32 result, in which
 * U+FFFD stands for bytes that do not decode.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace zuvo {
namespace {

TEST(TextCodePointsTest, DecodesValidTextAndReplacesEachInvalidSequenceOnce) {
  const struct {
    // Some literals are split before "b" because a hex escape would otherwise take it as another
    // digit.
    std::string input;
    std::u32string expected;
  } cases[] = {
      {"", U""},
      {"A V", U"A V"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xAC", U"caf\u00E9 \U0001F3AC"},
      {"a\xE2\x82" "b", U"a\uFFFD" "b"},  // truncated three-byte sequence: one replacement
      {"\xC0\xAF", U"\uFFFD\uFFFD"},       // overlong form
      {"end\xF0\x9F", U"end\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_code_points(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace zuvo
