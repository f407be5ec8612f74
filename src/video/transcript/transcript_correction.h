// Misheard words of a saved transcript replaced by word id, times untouched,
// saved as a new transcript with an audit of the corrections.
#pragma once

#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "video/args/transcript_tool_args.h"
#include "video/transcript/transcript.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kNoCorrections = "provide at least one correction";
inline constexpr std::string_view kBadCorrection =
    "corrections require unique word IDs and a single non-empty replacement word (up to 200 bytes)";
inline constexpr std::size_t kMaxReplacementBytes = 200;

// Checks and applies each correction in order, the first failure ending it: an id used
// twice, a replacement that is not one word of at most 200 bytes without control
// characters, an unknown id, or a word whose text is not `expected_text`. Rebuilds
// `text` from the words. Only `text` and `normalized` of the named words change.
Status apply_word_corrections(TranscriptResult& transcript, const std::vector<WordCorrection>& corrections);

// The corrected document as a generic value (keys in byte order): the transcript's
// members, `output_path` as given, and the audit of `corrections` against `source_transcript`.
Json corrected_transcript_value(const TranscriptResult& corrected, std::string_view output_path,
                                std::string_view source_transcript, const std::vector<WordCorrection>& corrections);

// The whole operation of video_correct_transcript: load, correct, reserve the new
// artifact, write it new and flushed. Gives {corrected_count, timestamps_preserved,
// transcript_path, word_count}. Nothing is written unless every correction passed.
Result<Json> correct_transcript(const EngineContext& context, const CorrectTranscriptArgs& args);

}  // namespace zuvo
