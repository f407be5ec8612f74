// The video side of a cut as one chain whose length in filters does not grow with the
// number of ranges: `select` keeps the frames of every range and `setpts` closes the gaps.
// Each expression is a balanced tree of `if(lt(t,...))` over the ranges, so FFmpeg spends
// a few comparisons per frame however many ranges there are. Frames are told apart at the
// midpoints between frame starts, so no comparison rests on the rounding of a frame time.
#pragma once

#include <span>
#include <string>

#include "video/keep_range/range_reads.h"
#include "video/media/frame_grid.h"

namespace zuvo {

// "trim=end=...,select='...',setpts='...'" without labels, for the ranges of one read;
// the trim ends the stream after the read's last kept frame, so FFmpeg stops decoding
// there. The first kept frame starts the output at 0, and every later range follows the
// one before it without a gap; a still shown from a range's start is placed at that start,
// and the output's last picture, a still, is held to the picture's end. Times are the
// read's, moved back by its seek; the frames of a later read get the times they would have
// if one read held every range.
std::string frame_select_filter(std::span<const GridRange> ranges, const FrameGrid& grid, const RangeRead& read,
                                double nominal_frame_seconds);

}  // namespace zuvo
