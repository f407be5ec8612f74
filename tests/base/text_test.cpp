#include "base/text.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(TextTest, LossyDecodingReplacesEachInvalidSequence) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      // A truncated three-byte sequence is one replacement, not two.
      {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},
      // Surrogates and overlong forms are invalid at their second byte.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
      {"end\xF0\x9F", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.input;
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
  }
}

TEST(TextTest, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode_whitespace("  a b \t\n"), "a b");
  // NO-BREAK SPACE, IDEOGRAPHIC SPACE and NEXT LINE are white space; ZERO WIDTH SPACE is not.
  EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0x\xE3\x80\x80\xC2\x85"), "x");
  EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_TRUE(is_blank("   "));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" \xFF "));
}

TEST(TextTest, AsciiCaseInsensitiveComparison) {
  EXPECT_TRUE(equals_ignore_ascii_case("WebM", "webm"));
  EXPECT_FALSE(equals_ignore_ascii_case("mp4", "mp4v"));
  // Only ASCII letters fold.
  EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_EQ(to_ascii_lower("Clip.MP4"), "clip.mp4");
}

}  // namespace
}  // namespace zuvo
