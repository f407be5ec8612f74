// The checks of B-roll windows against both timelines, before anything is rendered.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "video/args/broll_args.h"

namespace zuvo {

// How far a window may reach past a timeline's end, or start before the previous window's end.
inline constexpr double kBrollTimelineToleranceSeconds = 0.000001;
inline constexpr std::string_view kNoBrollPlacements = "placements must contain at least one B-roll window";

// The first failure, placements numbered from 0: finite times, inside the A-roll, ordered
// without overlap (touching allowed), longer than both fades, inside the B-roll source.
Status validate_broll_placements(const std::vector<BrollPlacement>& placements, double a_roll_duration_seconds,
                                 double b_roll_duration_seconds, double transition_seconds);

}  // namespace zuvo
