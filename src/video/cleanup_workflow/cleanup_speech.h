// The speech cleanup: transcripts and silences of the input, the plan, and either
// a stop for review with the plan report or the crossfaded render, its proof that
// the words beside every cut survived, and the cleanup report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/args/cleanup_speech_args.h"
#include "video/args/time_range.h"
#include "video/cleanup_workflow/cleanup_check.h"
#include "video/cleanup_workflow/cleanup_report.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

struct EngineContext;

// Copies the context and the request into the task it returns: make it, then await it.
// The plan's stop for review and a rendered cleanup that needs review are errors too.
Task<Result<CleanupResult>> cleanup_speech(const EngineContext& context, CleanupSpeechArgs args,
                                           bool defer_uncertain_fillers);

// One crossfade of `crossfade_seconds` per join ("crossfade duration must be positive").
Result<std::vector<double>> uniform_crossfades(const std::vector<ClipRange>& kept_ranges, double crossfade_seconds);

// The "rendered_boundary_words" check: the confident words beside every cut that is
// not only silence must reappear in the output's transcript.
CleanupCheck rendered_boundary_check(const std::vector<TranscriptWord>& source_words,
                                     const std::vector<CleanupEvent>& removals,
                                     const std::vector<ClipRange>& merged_ranges,
                                     const std::vector<ClipRange>& kept_ranges,
                                     const std::vector<TranscriptWord>& rendered_words);

}  // namespace zuvo
