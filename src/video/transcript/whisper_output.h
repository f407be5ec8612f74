// whisper-cli's "full" JSON output turned into the transcript's text and timed
// words, and the checks of its DTW word alignment. All pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "video/transcript/transcript.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

struct WhisperTranscript {
  std::string text;
  std::vector<TranscriptWord> words;
};

// The run's timing method: with alignment on, every spoken token must carry a
// usable DTW onset and at least one must exist.
Result<TimingMethod> verify_dtw_evidence(const Json& whisper, bool word_alignment);

Result<WhisperTranscript> parse_whisper_json(const Json& whisper);

// "HH:MM:SS,mmm" to seconds.
Result<double> parse_whisper_timestamp(std::string_view text);

// Each word ends where the next starts, the last at `duration_seconds`; onsets
// must rise strictly and none may lie past the duration.
Status apply_dtw_onset_ends(std::vector<TranscriptWord>& words, double duration_seconds);

}  // namespace zuvo
