// A residual review runs on the clock of a cleaned baseline, which plays the
// original recording's kept ranges one after another. Selections made there are
// mapped back onto the original's clock before anything is cut from it.
#pragma once

#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"

namespace zuvo {

// A selection may end this far past the baseline's end (the page's last frame).
inline constexpr double kBaselineEndToleranceSeconds = 0.05;

// The kept ranges must be non-empty, finite, ascending and non-overlapping from 0;
// the selections ordered, non-overlapping and inside the baseline. A selection
// spanning a cut yields one range per kept piece it touches.
Result<std::vector<ClipRange>> map_baseline_selection(const std::vector<ClipRange>& selections,
                                                      const std::vector<ClipRange>& kept_ranges);

// Ranges a render cut from the original (each starting inside one of the baseline's kept
// ranges) back on the baseline's clock, where a review's checks compare them with its own
// input. A range stays inside its kept piece, and no range starts before the one before
// it ends.
std::vector<ClipRange> cut_ranges_on_baseline(const std::vector<ClipRange>& cut_ranges,
                                              const std::vector<ClipRange>& kept_ranges);

}  // namespace zuvo
