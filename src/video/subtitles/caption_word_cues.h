// Transcript words to timed caption cues: one cue per word, then cues of
// several words. The subtitle export, the caption render and the CapCut
// package all build their transcript cues here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "captions/caption_cue.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

inline constexpr std::string_view kNoSpokenWords = "no spoken words found for captions";
inline constexpr std::string_view kWordsPerCueRange = "words_per_cue must be from 1 to 12";
inline constexpr std::uint64_t kMaxWordsPerCue = 12;
// A longer pause between two words starts a new cue; exactly this long keeps them together.
inline constexpr double kCueSplitPauseSeconds = 0.8;

// One cue per word, in order: the word's text and start, and as its end the smallest of
// the word's end, the next word's start (the duration for the last word) and the
// duration. A start that is not finite or is negative, an end that is not finite or not
// after the start, or a blank text fails the whole list, naming the word's id.
Result<std::vector<CaptionCue>> words_to_caption_cues(const std::vector<TranscriptWord>& words,
                                                      double duration_seconds);

// Consecutive cues merged, at most `words_per_cue` (1..12) each: a cue whose text ends in
// ".", "!" or "?", or a pause of more than 0.8 s after it, also ends a group. A grouped
// cue takes its first cue's start and overrides, its last cue's end, and the texts
// joined with one space.
Result<std::vector<CaptionCue>> group_caption_words(const std::vector<CaptionCue>& cues, std::uint64_t words_per_cue);

}  // namespace zuvo
