// The filter graph that lays B-roll windows over the A-roll picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/broll_args.h"
#include "video/frame_size.h"

namespace zuvo {

// The A-roll as the base, `frame` being its display size; each window cut from the
// B-roll, brought to the A-roll rate, scaled to cover and cropped to the frame, faded in
// and out through its alpha over `transition_seconds`, shifted to its start and overlaid
// between its start and end. Ends in "[outv]"; an empty list fails like the placement check.
Result<std::string> broll_filter_graph(const std::vector<BrollPlacement>& placements, FrameSize frame,
                                       std::int16_t a_roll_rotation_degrees, std::int16_t b_roll_rotation_degrees,
                                       double transition_seconds, double frames_per_second);

}  // namespace zuvo
