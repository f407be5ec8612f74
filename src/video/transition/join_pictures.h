// How many output pictures a transition's clips and its output hold, counted on the output's
// picture grid, so that the graph places every join on whole pictures and the check after
// the render knows the exact length to expect.
#pragma once

#include <cstdint>

#include "video/media/picture_pacing.h"

namespace zuvo {

struct JoinPictures {
  // The first clip's length at the output's rate, to the nearest picture.
  std::int64_t first = 0;
  // What the two clips' lengths hold together, less the first's: however each clip's length
  // falls between pictures, the output is never more than half a picture off the asked one.
  std::int64_t second = 0;
  // The pictures the clips overlap by: the transition's for a picture transition, else none.
  std::int64_t overlap = 0;

  std::int64_t output() const { return first + second - overlap; }
};

// `first_seconds` and `second_seconds`: each clip's asked length; `overlap_seconds`: how long
// the clips are blended (0 for the cuts), a whole number of pictures at `rate`.
JoinPictures join_pictures(double first_seconds, double second_seconds, double overlap_seconds, ExactFrameRate rate);

}  // namespace zuvo
