// The finishing render: the caption request rendered exactly as video_render_captions would,
// review frames of both ends and every caption with one labelled contact sheet, an optional
// MP4 delivery copy, and the summary with ready arguments for video_export_artifact.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/finish_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kFinishInvalidStem = "caption output_name must have a valid stem";
// Appended to the caption output's stem to name the review frames and the sheet.
inline constexpr std::string_view kReviewPrefixSuffix = "-review";

// Each step's failure is the call's and leaves what earlier steps wrote; nothing is
// exported. Copies its arguments into the task it returns.
Task<Result<Json>> finish_video(const EngineContext& context, const FinishArgs& args);

}  // namespace zuvo
