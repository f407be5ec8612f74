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
#include "video/media/cut_timeline.h"
#include "video/media/media_info.h"
#include "video/transition/transition_filter_graph.h"

namespace zuvo {

struct EngineContext;

// Both inputs' frames listed around their ranges, side by side; each failure (the path does
// not resolve, FFprobe fails) is kept for when the picture is needed, after the checks that
// come first.
// Each input's listing around its range, or the failure of taking it.
using ClipListings = std::pair<Result<CutTimeline>, Result<CutTimeline>>;

Task<ClipListings> list_clip_frames(EngineContext context,
                                                                           std::string first_path,
                                                                           ClipRange first_range,
                                                                           std::string second_path,
                                                                           ClipRange second_range);

// A clip's picture on its input's frames, and the frames it was decided on: the checks before
// the render count a held picture as media for as long as it is on screen.
struct ClipFrames {
  RangePicture picture;
  FrameGrid grid;
  // Where its input's clock is coarser than a picture, the restamp its chain starts with.
  std::string clock_prefix;
};

// After the input's probe: the listing around the range when it decides the range, else
// the whole listing; then the clip's picture on it (range_picture_on_grid).
Task<Result<ClipFrames>> clip_frames(EngineContext context, std::filesystem::path file, MediaInfo media,
                                     ClipRange range, Result<CutTimeline> listed);

}  // namespace zuvo
