// Lower- and upper-casing by Unicode rules, where an ASCII table would be wrong.
#include <gtest/gtest.h>

#include "base/case_mapping.h"

namespace zuvo {
namespace {

TEST(CaseMappingTest, LowerCasesByTheRootLocalesFullMapping) {
  const struct {
    const char* text;
    const char* lower;
  } cases[] = {
      {"AI and Ai", "ai and ai"},
      {" Ai ", " ai "},                       // surrounding white space stays
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ: i and a combining dot (full mapping, not Turkish)
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: a final sigma
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                                  // ÉTÉ
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
  // Ill-formed bytes are read as U+FFFD first, never passed on.
  EXPECT_EQ(unicode_lower("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(CaseMappingTest, UpperCasesByTheRootLocalesFullMapping) {
  const struct {
    const char* text;
    const char* upper;
  } cases[] = {
      {"stra\xC3\x9F" "e", "STRASSE"},                          // ß becomes two letters
      {"istanbul", "ISTANBUL"},                                  // root locale, not Turkish dotted İ
      {"\xEF\xAC\x81le", "FILE"},                                 // the ligature ﬁ is two letters
      {"\xC3\xA9t\xC3\xA9 \xCF\x82", "\xC3\x89T\xC3\x89 \xCE\xA3"},  // été ς
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_upper(c.text), c.upper) << c.text;
  EXPECT_EQ(unicode_upper("a\xFF"), "A\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zuvo
