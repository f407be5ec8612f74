#include "video/transcript/word_alignment.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace zuvo {
namespace {

using Keys = std::vector<std::string_view>;

// The table and walk-back exactly as defined, with every counter kept.
std::vector<bool> full_table_alignment(const Keys& first, const Keys& second) {
  const std::size_t n = first.size();
  const std::size_t m = second.size();
  std::vector<std::vector<std::uint64_t>> table(n + 1, std::vector<std::uint64_t>(m + 1, 0));
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      table[i][j] = first[i - 1] == second[j - 1] ? table[i - 1][j - 1] + 1
                                                  : std::max(table[i - 1][j], table[i][j - 1]);
    }
  }
  std::vector<bool> mask(n, false);
  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 && j > 0) {
    if (first[i - 1] == second[j - 1]) {
      mask[i - 1] = true;
      --i;
      --j;
    } else if (table[i - 1][j] < table[i][j - 1]) {
      --j;
    } else {
      --i;
    }
  }
  return mask;
}

TEST(WordAlignmentTest, GivesTheMaskOfTheFixedWalkBack) {
  const struct {
    Keys first;
    Keys second;
    std::vector<bool> mask;
  } cases[] = {
      {{}, {}, {}},
      {{}, {"a"}, {}},
      {{"a", "b"}, {}, {false, false}},
      {{"the", "cat", "sat"}, {"the", "cat", "sat"}, {true, true, true}},
      {{"the", "cat", "sat"}, {"the", "sat"}, {true, false, true}},
      // Of two equal candidates the later one is matched.
      {{"a", "a"}, {"a"}, {false, true}},
      {{"a", "b", "a"}, {"a"}, {false, false, true}},
      // On a tie between the neighbouring counts the first sequence's element is given up.
      {{"x", "y"}, {"y", "x"}, {true, false}},
      {{"um", "so", "we", "go"}, {"so", "we", "go"}, {false, true, true, true}},
      // Keys compare byte for byte: no case folding, the empty key is a key.
      {{"Um", "", "um"}, {"um", ""}, {false, true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(align_word_sequences(c.first, c.second), c.mask)
        << ::testing::PrintToString(c.first) << " against " << ::testing::PrintToString(c.second);
  }
}

TEST(WordAlignmentTest, MatchesTheFullTableOnRandomSequences) {
  // Few distinct keys make many equal elements, ties and competing alignments;
  // lengths across 64 cover the bit rows' word edges.
  static const std::string kAlphabet[] = {"a", "b", "c", "um", ""};
  std::mt19937 random(18);
  for (int round = 0; round < 3000; ++round) {
    std::uniform_int_distribution<std::size_t> length(0, round % 10 == 0 ? 140 : 12);
    std::uniform_int_distribution<std::size_t> letters(1, std::size(kAlphabet));
    const std::size_t alphabet = letters(random);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet - 1);
    Keys first(length(random));
    Keys second(length(random));
    for (auto& key : first) key = kAlphabet[pick(random)];
    for (auto& key : second) key = kAlphabet[pick(random)];
    ASSERT_EQ(align_word_sequences(first, second), full_table_alignment(first, second))
        << "round " << round << ": " << ::testing::PrintToString(first) << " against "
        << ::testing::PrintToString(second);
  }
}

}  // namespace
}  // namespace zuvo
