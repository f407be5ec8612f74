// Clip proposals: windows of a transcript between sentence ends and pauses, ranked by
// topic terms and closeness to the requested length, kept when they do not overlap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/clip_args.h"
#include "video/clips/clip_plan.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxProposedClips = 10;
inline constexpr double kMinClipSeconds = 1;
inline constexpr double kMaxClipSeconds = 600;
inline constexpr std::size_t kMaxCreativePromptBytes = 24000;
// A pause longer than this between two words is a boundary.
inline constexpr double kClipPauseSeconds = 0.8;
inline constexpr std::size_t kMaxClipWindows = 10000;

inline constexpr std::string_view kClipNumbersRefused =
    "count must be 1..10 and durations 1 <= min <= max <= 600 seconds";
inline constexpr std::string_view kCreativePromptRefused = "creative_prompt must contain 1..24000 bytes";
inline constexpr std::string_view kTranscriptPastSource = "transcript extends beyond source duration";
inline constexpr std::string_view kTooManyClipWindows =
    "more than 10000 matching windows; narrow the requested duration range or transcript before proposing clips";

// Word positions where a clip may start (and after whose predecessor one may end): 0,
// then each j in 1..n that is n, follows a word ending in ".", "!" or "?", or starts
// more than 0.8 s after the previous word ends.
std::vector<std::size_t> clip_boundaries(const std::vector<TranscriptWord>& words);

// Each term lower-cased whole (surrounding white space kept); blank terms dropped,
// repeated ones kept.
std::vector<std::string> lowered_topic_terms(const std::vector<std::string>& terms);

// Every window between two boundaries lasting min..max seconds, by start then end, each
// scored by the terms found in its lower-cased excerpt. A 10,001st window fails.
Result<std::vector<ClipCandidate>> clip_windows(const std::vector<TranscriptWord>& words,
                                                const std::vector<std::size_t>& boundaries, double min_seconds,
                                                double max_seconds, const std::vector<std::string>& lowered_terms);

// Stable: more topic matches first, then closer to (min + max) / 2, then earlier start.
void rank_clip_candidates(std::vector<ClipCandidate>& candidates, double min_seconds, double max_seconds);

// Walks the ranked list and takes each candidate that overlaps none taken (touching is
// no overlap), up to `count`.
std::vector<ClipCandidate> select_clip_candidates(const std::vector<ClipCandidate>& ranked, std::size_t count);

// The operation of video_propose_clips: the saved plan's object, `plan_path` included.
// Copies the context and arguments into the task it returns.
Task<Result<Json>> propose_clips(const EngineContext& context, ProposeClipsArgs args);

}  // namespace zuvo
