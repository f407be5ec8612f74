// The filter graph that lays B-roll windows over the A-roll picture.
//
// Input 0 is the A-roll; input 1 is the B-roll read through the render's concat list
// (broll_read_plan.h), which holds the windows' stretches one after another with the file's
// first pictures between them. One chain serves every window, so what the graph holds does
// not grow with their number: each window's frames are numbered on one count of pictures at
// the output's rate (the window's frames from its B-roll start for its length, its first frame
// being its picture 0, or the still on screen at its B-roll start when it starts inside one), one fps fills every picture from the frame before it (a short
// window's last frame repeats), the pictures each window shows are kept and faded in and out
// through alpha by filters that touch that window's pictures alone, and they move to the
// window's A-roll start for the one overlay. Between two windows on that count lies one of the
// file's first pictures, made transparent: a window with no frame of its own shows nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/broll_args.h"
#include "video/broll/broll_read_plan.h"
#include "video/media/pixel_shape.h"
#include "video/media/picture_pacing.h"

namespace zuvo {

struct BrollGraphInputs {
  // The A-roll's size as displayed: the output's.
  FrameSize frame;
  std::int16_t a_roll_rotation_degrees = 0;
  std::int16_t b_roll_rotation_degrees = 0;
  double transition_seconds = 0;
  // The output's pace (output_pacing for B-roll), the A-roll's: its pictures are paced so each
  // window shows and fades on time at every output picture, also over a still that lasts
  // seconds, and each window's pictures are counted at its rate and stamped on its clock.
  PicturePacing pacing;
  PixelRatio a_roll_pixels = {};
  // The B-roll upright in its stored pixels: each window is fitted by the shape it is shown at.
  PictureShape b_roll = {};
};

// Ends in the label "[outv]"; an empty list fails like the placement check.
Result<std::string> broll_filter_graph(const std::vector<BrollPlacement>& placements, const BrollReadPlan& reads,
                                       const BrollGraphInputs& inputs);

}  // namespace zuvo
