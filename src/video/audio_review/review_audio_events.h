// The sound-review operation behind `video_review_audio_events`: one action per
// call, each writing a new review document (never changing one in place) bound
// to its source by SHA-256, with an audition sample per new candidate.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/review_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kReviewResultWarning =
    "Suspected inhales are uncertain acoustic candidates, not confirmed events. Pending events are retained. "
    "Approval is not proof of safe word boundaries: inspect context and validate the rendered speech before export. "
    "Render from the original source, never from these WAV audition samples.";

// The output name is reserved first, whatever the action; then the action runs.
// Gives the result object: review_path, review, keep_ranges and warning.
Task<Result<Json>> review_audio_events(const EngineContext& context, ReviewArgs args);

}  // namespace zuvo
