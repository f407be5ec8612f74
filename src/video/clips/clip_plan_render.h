// The clip-plan render: the clips of a saved plan that the user approved, each a one-range
// render of the unchanged source, checked, optionally copied beside it, and a clips report.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/clip_args.h"
#include "video/args/time_range.h"
#include "video/media/media_info.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxApprovedClips = 10;
inline constexpr double kClipDurationToleranceSeconds = 0.15;
inline constexpr std::uint16_t kClipAudioFadeMs = 5;

inline constexpr std::string_view kSourceChangedSinceProposal =
    "source changed since proposal; create a new plan and obtain approval again";
inline constexpr std::string_view kApprovedIdsRefused = "provide 1..10 unique user-approved clip IDs";
inline constexpr std::string_view kUnknownApprovedClip = "unknown approved clip ID";
inline constexpr std::string_view kClipExportExists = "clip export already exists: ";
inline constexpr std::string_view kClipValidationFailed = "clip audio/duration validation failed for ";
inline constexpr std::string_view kClipsReportSuffix = "-clips-report.json";

// A rendered clip carries audio exactly when its source does and lasts the range's length
// within 0.15 s.
bool clip_render_matches(bool source_has_audio, const MediaInfo& clip, const ClipRange& range);

// The operation of video_render_clip_plan: the clips report object. Every check and name
// test comes before the first render. Copies the context and arguments into the task.
Task<Result<Json>> render_clip_plan(const EngineContext& context, RenderClipPlanArgs args);

}  // namespace zuvo
