// FFmpeg 5.1 (Debian 12) copies an input's display matrix onto the encoded output of a
// filter graph that has one input, even with "-noautorotate". A picture the graph has
// already turned upright then comes out with its old matrix as well, and players would
// turn it a second time. Newer FFmpeg leaves the matrix off, so this repair only runs
// where the written file shows it.
#pragma once

#include <filesystem>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/media/media_info.h"
#include "video/performance/performance_stage.h"

namespace zuvo {

struct EngineContext;

// The output carries exactly the input's non-zero rotation: the matrix was copied, not meant.
bool has_stale_display_matrix(const MediaInfo& input, const MediaInfo& output);

// The stream-copy run that writes `output`'s streams into `repaired` with the matrix cleared.
platform::ChildCommand clear_display_matrix_command(const std::filesystem::path& ffmpeg,
                                                    const std::filesystem::path& output,
                                                    const std::filesystem::path& repaired);

// Rewrites `output` (a file this call created) with its streams copied and the matrix
// cleared: a temporary file beside it, probed, then moved over it. Measured under `stage`.
// Gives the probe of what now stands at `output`, named as the repair's copy.
Task<Result<MediaInfo>> clear_stale_display_matrix(const EngineContext& context, PerformanceStage stage,
                                                   std::filesystem::path output);

}  // namespace zuvo
