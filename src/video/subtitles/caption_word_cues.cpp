/*
 * Turns timed transcript words into caption cues in two passes. The first checks each word and
 * cuts its end back so that it overlaps neither the next word nor the end of the media; the second
 * merges neighbouring cues up to a word limit. The merging pass checks no times itself, so it
 * relies on cues that are already in order and have a positive length, which is what the first
 * pass gives.
 */
#include "video/subtitles/caption_word_cues.h"

#include <cmath>

#include "base/text.h"

namespace zuvo {
namespace {

Error unusable_word_timing(const TranscriptWord& word) {
  return refusal("word " + word.id +
                 " has unusable caption timing; inspect the saved transcript and supply corrected cues");
}

// Whether the group ending with `last` takes in `next`.
bool continues_group(const CaptionCue& last, const CaptionCue& next) {
  if (ends_sentence(last.text)) return false;
  // A pause that is not a number is not greater than the limit.
  return !(next.start_seconds - last.end_seconds > kCueSplitPauseSeconds);
}

}  // namespace

Result<std::vector<CaptionCue>> words_to_caption_cues(const std::vector<TranscriptWord>& words,
                                                      double duration_seconds) {
  if (words.empty()) return refusal(kNoSpokenWords);
  std::vector<CaptionCue> cues;
  cues.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TranscriptWord& word = words[i];
    // A word from 1.0 to 1.6 followed by one starting at 1.4 ends at 1.4. If the next word also
    // starts at 1.0, the end equals the start and the list is refused below.
    const double next = i + 1 < words.size() ? words[i + 1].start_seconds : duration_seconds;
    // -0 passes: it is not below 0.
    if (!std::isfinite(word.start_seconds) || word.start_seconds < 0) return unusable_word_timing(word);
    // fmin takes the other operand when one is not a number.
    const double end = std::fmin(std::fmin(word.end_seconds, next), duration_seconds);
    if (!std::isfinite(end) || !(end > word.start_seconds)) return unusable_word_timing(word);
    if (is_blank(word.text)) return unusable_word_timing(word);
    CaptionCue cue;
    cue.start_seconds = word.start_seconds;
    cue.end_seconds = end;
    cue.text = word.text;
    cues.push_back(std::move(cue));
  }
  return cues;
}

Result<std::vector<CaptionCue>> group_caption_words(const std::vector<CaptionCue>& cues,
                                                    std::uint64_t words_per_cue) {
  if (words_per_cue < 1 || words_per_cue > kMaxWordsPerCue) return refusal(kWordsPerCueRange);
  std::vector<CaptionCue> groups;
  for (std::size_t first = 0; first < cues.size();) {
    std::size_t last = first;
    // The size is tested before the group grows: with a limit of 3, five cues without a break give
    // groups of 3 and 2. A limit of 1 never enters the loop, so each cue stays alone.
    while (last + 1 < cues.size() && last - first + 1 < words_per_cue && continues_group(cues[last], cues[last + 1])) {
      ++last;
    }
    CaptionCue group = cues[first];
    group.end_seconds = cues[last].end_seconds;
    for (std::size_t i = first + 1; i <= last; ++i) group.text += " " + cues[i].text;
    groups.push_back(std::move(group));
    first = last + 1;
  }
  return groups;
}

}  // namespace zuvo
