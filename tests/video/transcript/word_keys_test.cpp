/*
 * Checks the two steps that turn a spoken word into a filler decision: text is first reduced to a
 * key, then the key is matched against a fixed set of forms. The order matters, since the second
 * step does no cleaning of its own: "Um," has to become "um" before it can count as a filler.
 */
#include "video/transcript/word_keys.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(WordKeysTest, KeepsAsciiLettersDigitsAndTheApostropheLowerCased) {
  const struct {
    std::string_view text;
    std::string_view key;
  } cases[] = {
      {"Don't,", "don't"},
      {"U.S.A.", "usa"},
      {"Caf\xC3\xA9", "caf"},
      {"Rock-n-Roll", "rocknroll"},
      {"\xE2\x80\x94", ""},                  // an em dash alone
      {"it\xE2\x80\x99s", "its"},            // typographic apostrophe U+2019
      {"IT'S", "it's"},
      {"", ""},
      {" \t\n", ""},
      {"?!...", ""},
      {"3.5", "35"},
      {"Zo\xC3\xAB's 2nd", "zo's2nd"},
      {"\xD0\x9C\xD0\xB8\xD1\x80", ""},      // Cyrillic
  };
  // Bytes outside the kept set are dropped with nothing in their place, so "3.5" gives "35" and
  // text without a kept byte gives an empty key.
  for (const auto& c : cases) EXPECT_EQ(normalize_word_key(c.text), c.key) << c.text;
}

TEST(WordKeysTest, FillerWordsAreExactlyTheListedForms) {
  const struct {
    std::string_view key;
    bool filler;
  } cases[] = {
      {"er", true},     {"erm", true},    {"ermm", true},   {"ermmmm", true},  {"um", true},
      {"ummm", true},   {"uh", true},     {"uhhh", true},   {"ah", true},      {"aah", true},
      {"aaaah", true},  {"ahhhh", true},  {"aahh", true},
      {"", false},      {"u", false},     {"a", false},     {"h", false},      {"m", false},
      {"e", false},     {"hmm", false},   {"mm", false},    {"eh", false},     {"ehm", false},
      {"oh", false},    {"uhm", false},   {"umh", false},   {"erh", false},    {"aha", false},
      {"haha", false},  {"like", false},  {"so", false},    {"Um", false},     {"um,", false},
      {"err", false},   {"aaa", false},   {"hah", false},   {"uum", false},    {"ahm", false},
  };
  // Repeats count only where a form allows them: "ermmmm" and "aahh" pass, while "err" and "uum"
  // do not.
  for (const auto& c : cases) EXPECT_EQ(is_filler_word(c.key), c.filler) << c.key;
}

}  // namespace
}  // namespace zuvo
