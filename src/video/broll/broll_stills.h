// Which B-roll windows start inside a still. A screen recorder writes a frame only when the
// screen changes, so the picture on screen at a window's B-roll start may have begun seconds
// before it; such a window shows that still from its start, as a cut's range does
// (media/frame_grid.h), rather than waiting for the next frame. The B-roll's frames are
// listed around the windows only, or whole when that listing does not decide them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/args/broll_args.h"
#include "video/args/time_range.h"
#include "video/broll/broll_source_timing.h"
#include "video/media/frame_grid.h"
#include "video/media/media_info.h"

namespace zuvo {

struct EngineContext;

// A still on screen at a window's B-roll start, in ticks of the first video stream's time
// base on the file's clock (its timestamps as the file holds them).
struct BrollStill {
  std::int64_t start_ticks = 0;
  // Between the frame before the still and the still: the window's frames are those from
  // here on, the still first.
  std::int64_t fence_ticks = 0;
  friend bool operator==(const BrollStill&, const BrollStill&) = default;
};

// The windows' B-roll stretches on the listing's clock (the file's timestamps less its start
// time), ascending, those that overlap or touch joined.
std::vector<ClipRange> broll_listing_ranges(const std::vector<BrollPlacement>& placements,
                                            const BrollSourceTiming& timing);

// For each placement, the still its B-roll start falls inside (range_picture_on_grid, the
// cut's rule): the frame on screen there is a still (is_still) and the next one starts more
// than a nominal frame after it. None when the window starts on a frame's start.
std::vector<std::optional<BrollStill>> stills_at_window_starts(const std::vector<BrollPlacement>& placements,
                                                               const FrameGrid& grid,
                                                               const BrollSourceTiming& timing,
                                                               double nominal_frame_seconds);

// Lists the B-roll's frames (at most two FFprobe runs at once) and finds the stills above.
Task<Result<std::vector<std::optional<BrollStill>>>> find_broll_stills(EngineContext context,
                                                                       std::filesystem::path file, MediaInfo b_roll,
                                                                       BrollSourceTiming timing,
                                                                       std::vector<BrollPlacement> placements);

}  // namespace zuvo
