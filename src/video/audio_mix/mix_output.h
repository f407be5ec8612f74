// What a sound-effect mix may write: its output name's container, and the
// check that the written file kept the source's picture and timeline.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "video/media/media_info.h"

namespace zuvo {

// A mixed output may differ from its source's duration by this much.
inline constexpr double kMixDurationToleranceSeconds = 0.1;

// "mp4" or "mov" (lower case) from the extension of `output_name`.
Result<std::string> mix_output_extension(std::string_view output_name);

// Video and audio present; size, display rotation and frame rate as the
// source's; duration within 0.1 s of it: "audio-only mix failed picture/timeline
// validation" over the first that is not ("duration mismatch: expected ..., found ...").
Status check_mix_output(const MediaInfo& source, const MediaInfo& output);

}  // namespace zuvo
