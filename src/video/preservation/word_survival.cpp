/*
 * Compares transcripts by their normalized word keys. The two yes-or-no questions build a key list
 * for each side, align them and require a match for each source key, so additional output words do
 * no harm. neighbour_word_keys stands apart and collects the keys on both sides of a range.
 */
#include "video/preservation/word_survival.h"

#include <string_view>

#include "video/transcript/word_alignment.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

constexpr std::size_t kNeighbourWordLimit = 2;

bool is_non_filler(const TranscriptWord& word) { return !is_filler_word(word.normalized); }

// The views point into the caller's strings and are valid only as long as those are.
std::vector<std::string_view> key_views(std::span<const std::string> keys) {
  return std::vector<std::string_view>(keys.begin(), keys.end());
}

// Asks about the first list only; both callers turn away an empty one beforehand, so having
// nothing to match is not taken for survival.
bool every_entry_matched(std::span<const std::string> first, std::span<const std::string> second) {
  const auto first_views = key_views(first);
  const auto second_views = key_views(second);
  for (const bool matched : align_word_sequences(first_views, second_views)) {
    if (!matched) return false;
  }
  return true;
}

// A word that crosses a range's edge is not inside, even if two touching ranges cover it together.
bool inside_one_range(const TranscriptWord& word, std::span<const ClipRange> ranges) {
  for (const ClipRange& range : ranges) {
    if (range.start_seconds <= word.start_seconds && word.end_seconds <= range.end_seconds) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> non_filler_word_keys(std::span<const TranscriptWord> words) {
  std::vector<std::string> keys;
  for (const TranscriptWord& word : words) {
    if (is_non_filler(word)) keys.push_back(word.normalized);
  }
  return keys;
}

bool word_sequences_agree(std::span<const TranscriptWord> source, std::span<const TranscriptWord> output) {
  const auto source_keys = non_filler_word_keys(source);
  if (source_keys.empty()) return false;
  return every_entry_matched(source_keys, non_filler_word_keys(output));
}

bool retained_words_survive(std::span<const TranscriptWord> source, std::span<const TranscriptWord> output,
                            std::span<const ClipRange> kept_ranges) {
  std::vector<std::string> retained;
  for (const TranscriptWord& word : source) {
    if (is_non_filler(word) && inside_one_range(word, kept_ranges)) retained.push_back(word.normalized);
  }
  if (retained.empty()) return false;
  std::vector<std::string> output_keys;
  for (const TranscriptWord& word : output) output_keys.push_back(word.normalized);
  return every_entry_matched(retained, output_keys);
}

NeighbourWordKeys neighbour_word_keys(std::span<const TranscriptWord> words, const ClipRange& range) {
  NeighbourWordKeys keys;
  // Walking backwards puts the nearest word first: for words starting at 1, 2 and 3 s and a range
  // from 4 s, before holds those of 3 and 2 s. Words starting within the range enter neither list.
  for (auto word = words.rbegin(); word != words.rend() && keys.before.size() < kNeighbourWordLimit; ++word) {
    if (is_non_filler(*word) && word->start_seconds < range.start_seconds) keys.before.push_back(word->normalized);
  }
  for (const TranscriptWord& word : words) {
    if (keys.after.size() == kNeighbourWordLimit) break;
    if (is_non_filler(word) && word.start_seconds >= range.end_seconds) keys.after.push_back(word.normalized);
  }
  return keys;
}

}  // namespace zuvo
