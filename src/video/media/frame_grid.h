// A cut of a video keeps whole frames. Each kept range is moved onto the frame grid: it
// starts where its first kept frame starts and ends where its last kept frame ends, so
// the audio cut at the same instants is exactly as long as the picture beside it. A
// screen recorder writes a frame only when the screen changes, so one frame may stay on
// screen for seconds: an edge inside such a frame stays where it was asked, and the
// picture on screen there is shown from it, or held up to it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/media/time_base.h"

namespace zuvo {

// Where each frame of the input's first video stream starts, on the clock FFmpeg's filters
// see (the file's timestamps less its start time), ascending, and where the last one ends.
// A variable frame rate keeps its own times.
struct FrameGrid {
  std::vector<double> frame_starts_seconds;
  double end_seconds = 0;
  // The stream's time base: a cut keeps every frame's time on it (kept_picture_clock).
  TimeBase time_base{1, 30};
  // When the input was listed only around what a cut keeps: the spans in which every frame
  // is listed (from minus infinity when one holds the first frame, to infinity when one
  // holds the last). Across the holes between them a frame's end is not known. None when
  // the input was listed whole.
  std::optional<std::vector<ClipRange>> listed_spans;
};

// Range edges are read to the microsecond; a frame that starts within one of an edge
// starts at it. A range as cut may so begin up to this much before the one asked.
inline constexpr double kFrameEdgeToleranceSeconds = 0.000001;

// A frame on screen longer than this many nominal frames, and longer than
// kShortestStillSeconds, is a still (a screen recorder's); a camera's frames, their jitter
// and a dropped frame included, stay shorter. The floor is for a phone whose timestamps
// state a fine grid as its rate (240/1 for 30 fps): its frames are many such "frames" long.
inline constexpr double kStillFrameNominalFrames = 2;
inline constexpr double kShortestStillSeconds = 1.0 / 12;

// Whether a frame on screen for `seconds` is a still, as above.
bool is_still(double seconds, double nominal_frame_seconds);

// One requested range as cut: the frames [first_frame, end_frame) it shows and the time
// they fill. The first may have begun before the cut's start, a still on screen there;
// none when that still is the last picture of the range before, which then plays on.
struct GridRange {
  ClipRange cut;
  std::size_t first_frame = 0;
  std::size_t end_frame = 0;
  // The range of the request it came from.
  std::size_t requested_index = 0;
};

// A frame is kept when it starts inside [start, end), as FFmpeg's `trim` keeps it, give or
// take a microsecond, so a time written with six decimals still names its frame. Each edge
// moves on to the next frame start, unless it falls inside a still and that start is more
// than one nominal frame (1 / the stream's nominal rate) away: then it stays, the still
// shown from the range's start or held to its end. A range whose edges both move onto the
// same frame start (shorter than a frame, or past the last frame) is dropped; when every
// range is, the cut fails, since it would keep no picture at all.
Result<std::vector<GridRange>> snap_to_frame_grid(std::span<const ClipRange> ranges, const FrameGrid& grid,
                                                  double nominal_frame_seconds);

// Whether the first frame `range` shows began before it: a still shown from its start.
bool shows_still_from_start(const GridRange& range, const FrameGrid& grid);

// Where each range's picture is read from: the start of the first frame it shows, to its
// end. A range that shows no frame of its own reads nothing: it is placed where the range
// before it ends, so it never opens a read of its own.
std::vector<ClipRange> picture_spans(std::span<const GridRange> ranges, const FrameGrid& grid);

// Whether the grid knows every frame that decides `ranges`: for each range, the frame
// before its first kept frame (or the input's first frame), its frames, and the frame
// after them (or the input's last frame) lie in one span listed whole; and the input's
// last two frames lie in a span that reaches its end, so the picture's end is known. A
// range whose start stays inside a still needs the frame before the still as well: the
// still is told apart from it (fence_before_frame), and a listing that lands on the still
// holds no frame before it. Always so for a grid listed whole.
bool frame_grid_decides(std::span<const ClipRange> ranges, const FrameGrid& grid, double nominal_frame_seconds);

// Where frame `index` ends: the next frame's start, or the grid's end after the last.
double frame_end_seconds(const FrameGrid& grid, std::size_t index);

// Earlier than any frame, for a fence before the grid's first.
inline constexpr double kBeyondGridSeconds = 1.0;

// Where frame `index` and those after it are told apart from those before it: midway
// between its start and the one before it, so no comparison rests on the rounding of a
// frame time; kBeyondGridSeconds before the first frame.
double fence_before_frame(const FrameGrid& grid, std::size_t index);

// The ranges as cut, in order.
std::vector<ClipRange> cut_ranges(std::span<const GridRange> ranges);

// The ranges as cut, each asked range reaching past the last frame's end carried on to
// `held_until` (never past what was asked): the sound there plays on under the last frame,
// as it does in the input. A range that holds no frame keeps only that part, with no frame
// of its own (first_frame == end_frame). With the asked ends as the limit (infinity) this
// is what the written output must account for: a file cut short after its index lists
// frames only as far as its data goes, so this is what shows its loss.
std::vector<GridRange> reach_past_picture(std::span<const ClipRange> asked, std::span<const GridRange> cut,
                                          const FrameGrid& grid, double held_until);

}  // namespace zuvo
