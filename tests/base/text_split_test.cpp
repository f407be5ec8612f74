#include <gtest/gtest.h>

#include "base/text.h"

namespace zuvo {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(TextSplitTest, SplitsLinesAsProgramsPrintThem) {
  const struct {
    std::string_view text;
    Pieces lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},            // a final line feed adds no empty line
      {"one\n\n", {"one", ""}},      // but an empty line before it stays
      {"\n", {""}},
      {"a\r\nb\r", {"a", "b"}},      // one "\r" off the end, with or without "\n"
      {"a\r\r\n", {"a\r"}},          // only one
      {"x\ry\n", {"x\ry"}},          // an inner "\r" stays
      {"  lead\n\ttab", {"  lead", "\ttab"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

TEST(TextSplitTest, SplitsWordsAtRunsOfUnicodeWhiteSpace) {
  const struct {
    std::string_view text;
    Pieces words;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"ffmpeg version 6.1", {"ffmpeg", "version", "6.1"}},
      {"  a \t\r\n b  ", {"a", "b"}},
      {"a\xC2\xA0" "b\xE2\x80\x83" "c", {"a", "b", "c"}},  // no-break space, em space
      {"a\xFF b", {"a\xFF", "b"}},                          // an invalid byte is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(split_unicode_whitespace(c.text), c.words) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace zuvo
