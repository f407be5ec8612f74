// Whether the words of a source survive in a transcript of an edited output, judged
// on word keys with fillers set aside.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "video/args/time_range.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

// The normalized keys of the words that are not fillers, in order.
std::vector<std::string> non_filler_word_keys(std::span<const TranscriptWord> words);

// Every non-filler source word is matched in the output's non-filler words; false when
// the source has none.
bool word_sequences_agree(std::span<const TranscriptWord> source, std::span<const TranscriptWord> output);

// Every non-filler source word lying wholly inside one kept range is matched among all
// output words (fillers included); false when no word lies inside.
bool retained_words_survive(std::span<const TranscriptWord> source, std::span<const TranscriptWord> output,
                            std::span<const ClipRange> kept_ranges);

struct NeighbourWordKeys {
  // Up to two non-filler words starting before the range, nearest first.
  std::vector<std::string> before;
  // Up to two non-filler words starting at or after the range's end, in order.
  std::vector<std::string> after;

  bool operator==(const NeighbourWordKeys&) const = default;
};

NeighbourWordKeys neighbour_word_keys(std::span<const TranscriptWord> words, const ClipRange& range);

}  // namespace zuvo
