// Where a transition's clips meet their inputs' frames. Each input's frames are listed
// around its range, as a cut lists them, so a range inside a screen recording's long still
// shows the picture that was on screen rather than moving by seconds to the next frame.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/async.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/keep_range/cut_timeline.h"
#include "video/media_info.h"
#include "video/transition/transition_filter_graph.h"

namespace zuvo {

struct EngineContext;

// The clip's picture on `grid` (snap_to_frame_grid with one range). A range that keeps no
// frame keeps the default, whose trim finds none either.
ClipPicture clip_picture_on_grid(const ClipRange& range, const FrameGrid& grid, double nominal_frame_seconds);

// Both inputs' frames listed around their ranges, side by side; each failure (the path does
// not resolve, FFprobe fails) is kept for when the picture is needed, after the checks that
// come first.
Task<std::pair<Result<CutTimeline>, Result<CutTimeline>>> list_clip_frames(EngineContext context,
                                                                           std::string first_path,
                                                                           ClipRange first_range,
                                                                           std::string second_path,
                                                                           ClipRange second_range);

// After the input's probe: the listing around the range when it decides the range, else
// the whole listing; then the clip's picture on it.
Task<Result<ClipPicture>> clip_picture(EngineContext context, std::filesystem::path file, MediaInfo media,
                                       ClipRange range, Result<CutTimeline> listed);

}  // namespace zuvo
