// The filter graphs that lay B-roll windows over the A-roll picture.
//
// The concat graph: input 0 is the A-roll; input 1 is the B-roll read through the render's concat list
// (broll_read_plan.h), which holds only the windows' stretches. Each window keeps its own
// chain: the frames from its B-roll start for its length, retimed to start at zero,
// brought to the A-roll rate (the last one held to fill the window's pictures), faded in
// and out through alpha, and shifted to its A-roll start. The windows' chains take their
// frames one window after another and join into one stream, so only the window the A-roll
// has reached decodes and nothing waits in memory for a later one; one overlay lays the
// stream over the A-roll between each window's start and end.
//
// Scaling, cropping and the alpha format are per picture, so one shared step does them
// before the windows split; the fades run after the windows rejoin and split again, on
// pictures no other filter holds, so they need no copies of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/broll_args.h"
#include "video/broll/broll_read_plan.h"
#include "video/frame_size.h"

namespace zuvo {

struct BrollGraphInputs {
  FrameSize frame;
  std::int16_t a_roll_rotation_degrees = 0;
  std::int16_t b_roll_rotation_degrees = 0;
  double transition_seconds = 0;
  double frames_per_second = 0;
};

// Ends in the label "[outv]"; an empty list fails like the placement check.
Result<std::string> broll_concat_graph(const std::vector<BrollPlacement>& placements, const BrollReadPlan& reads,
                                       const BrollGraphInputs& inputs);

// For a B-roll read whole from its start: the A-roll as the base, `frame` being its display
// size; each window cut from one decode of the B-roll split among them, brought to the
// A-roll rate, scaled to cover and cropped to the frame, faded in and out through its alpha
// over `transition_seconds`, shifted to its start and overlaid between its start and end.
// Ends in "[outv]"; an empty list fails like the placement check.
Result<std::string> broll_filter_graph(const std::vector<BrollPlacement>& placements, FrameSize frame,
                                       std::int16_t a_roll_rotation_degrees, std::int16_t b_roll_rotation_degrees,
                                       double transition_seconds, double frames_per_second);

}  // namespace zuvo
