// Longest-common-subsequence alignment of two word-key sequences with a fixed
// walk-back, so every caller gets the same mask for the same words.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace zuvo {

// One entry per element of `first`: true where it is part of the chosen longest
// common subsequence. Equal current elements are matched on the spot; on a tie
// between the neighbouring counts the element of `first` is given up, so
// (a, a) against (a) gives (false, true). Keys are compared byte for byte.
std::vector<bool> align_word_sequences(std::span<const std::string_view> first,
                                       std::span<const std::string_view> second);

}  // namespace zuvo
