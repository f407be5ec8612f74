/*
 * Turns asked time ranges into runs of frames on a grid of frame starts, then derives from those
 * runs what picture to read and how far the sound goes on. snap_to_frame_grid does the main work,
 * and its GridRange list is what the later helpers take. frame_grid_decides repeats its frame
 * search and still test to tell whether a partial listing is enough, so the two must change
 * together. The frame starts must be ascending, since both search them by bisection.
 */
#include "video/media/frame_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {

bool is_still(double seconds, double nominal_frame_seconds) {
  // The larger limit wins: at 30 nominal fps two frames last 0.067 s, so the 1/12 s floor decides;
  // at 10 fps two frames last 0.2 s, and that decides.
  return seconds > std::max(kStillFrameNominalFrames * nominal_frame_seconds, kShortestStillSeconds) +
                       kFrameEdgeToleranceSeconds;
}

double frame_end_seconds(const FrameGrid& grid, std::size_t index) {
  const auto& starts = grid.frame_starts_seconds;
  return index + 1 < starts.size() ? starts[index + 1] : grid.end_seconds;
}

double fence_before_frame(const FrameGrid& grid, std::size_t index) {
  const auto& starts = grid.frame_starts_seconds;
  // Reads the first start, so the grid must hold at least one frame.
  if (index == 0) return starts.front() - kBeyondGridSeconds;
  return (starts[index - 1] + starts[index]) / 2;
}

namespace {

// One span must hold the whole stretch: two spans that cover it between them don't count, as
// frames may be missing in the hole. An infinite `to` fits only a span whose own end is infinite.
bool inside_one_span(const std::vector<ClipRange>& spans, double from, double to) {
  return std::any_of(spans.begin(), spans.end(), [&](const ClipRange& span) {
    return span.start_seconds <= from && to <= span.end_seconds;
  });
}

// Whether an edge at `seconds` moves on to `boundary`, the start of the next frame (or the
// picture's end), from inside the frame that began at `frame_start`.
bool moves_to_boundary(double seconds, double boundary, double frame_start, double nominal_frame_seconds) {
  // At 30 fps, with a still on screen from 2 to 5 s, an edge at 4.98 moves to 5 because it is
  // within one nominal frame, while an edge at 4 stays. Inside an ordinary frame the edge moves
  // however far the boundary is.
  return !is_still(boundary - frame_start, nominal_frame_seconds) ||
         boundary - seconds <= nominal_frame_seconds + kFrameEdgeToleranceSeconds;
}

// An index one past the last frame is valid here and gives the picture's end, which is what a
// search that finds no later frame yields.
double boundary_at(const FrameGrid& grid, std::size_t index) {
  const auto& starts = grid.frame_starts_seconds;
  return index < starts.size() ? starts[index] : grid.end_seconds;
}

// Whether a range asked from `asked_start`, whose first frame starting in it is `first`,
// starts inside the still before that frame and stays there.
bool start_stays_in_still(const FrameGrid& grid, std::size_t first, double asked_start, double nominal_frame_seconds) {
  // The test for `first > 0` must come first, since the frame before it is read below.
  return first > 0 && asked_start < grid.end_seconds &&
         !moves_to_boundary(asked_start, boundary_at(grid, first), grid.frame_starts_seconds[first - 1],
                            nominal_frame_seconds);
}

}  // namespace

bool frame_grid_decides(std::span<const ClipRange> ranges, const FrameGrid& grid, double nominal_frame_seconds) {
  if (!grid.listed_spans) return true;
  const auto& spans = *grid.listed_spans;
  const auto& starts = grid.frame_starts_seconds;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The picture's end is trusted only when the last two frames lie in a span open to infinity;
  // with fewer than two frames a partial listing can't show that.
  if (starts.size() < 2 || !inside_one_span(spans, starts[starts.size() - 2], kInfinity)) return false;
  // The frames snap_to_frame_grid looks at, with one more on each side; a start that stays
  // inside a still looks at the frame before the still too, which its fence stands against.
  return std::all_of(ranges.begin(), ranges.end(), [&](const ClipRange& range) {
    // The same tolerance and search as in snap_to_frame_grid, so both settle on the same frames.
    const auto first = std::lower_bound(starts.begin(), starts.end(), range.start_seconds - kFrameEdgeToleranceSeconds);
    const auto end = std::lower_bound(first, starts.end(), range.end_seconds - kFrameEdgeToleranceSeconds);
    const auto index = static_cast<std::size_t>(first - starts.begin());
    const std::size_t before = start_stays_in_still(grid, index, range.start_seconds, nominal_frame_seconds) ? 2 : 1;
    // With too few frames before it, the range needs a span that begins at minus infinity, which
    // proves that no earlier frame was left out.
    const double from = index < before ? -kInfinity : starts[index - before];
    const double to = end == starts.end() ? kInfinity : *end;
    return inside_one_span(spans, from, to);
  });
}

// With frames at 0, 2 and 5 s and a 30 fps nominal rate, asking for 3 to 4 first finds frame 2 for
// both edges, an empty cut at 5. Both edges lie inside the still that began at 2, so they go back
// to 3 and 4 and the range shows frame 1.
Result<std::vector<GridRange>> snap_to_frame_grid(std::span<const ClipRange> ranges, const FrameGrid& grid,
                                                  double nominal_frame_seconds) {
  const auto& starts = grid.frame_starts_seconds;
  std::vector<GridRange> out;
  out.reserve(ranges.size());
  // The last frame the ranges so far show: a still that plays on into the next range is
  // not shown again.
  std::optional<std::size_t> last_shown;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const double asked_start = ranges[i].start_seconds;
    const double asked_end = ranges[i].end_seconds;
    const auto first = std::lower_bound(starts.begin(), starts.end(), asked_start - kFrameEdgeToleranceSeconds);
    // Searching on from `first` keeps end_frame from falling below first_frame.
    const auto end = std::lower_bound(first, starts.end(), asked_end - kFrameEdgeToleranceSeconds);
    GridRange range;
    range.first_frame = static_cast<std::size_t>(first - starts.begin());
    range.end_frame = static_cast<std::size_t>(end - starts.begin());
    range.requested_index = i;
    range.cut = {boundary_at(grid, range.first_frame), boundary_at(grid, range.end_frame)};
    if (start_stays_in_still(grid, range.first_frame, asked_start, nominal_frame_seconds)) {
      range.cut.start_seconds = asked_start;
      // Steps back to the still unless the range before already ended on it. In the example above,
      // a next range of 4.2 to 4.8 keeps first_frame equal to end_frame and shows no frame of its
      // own.
      if (last_shown != range.first_frame - 1) --range.first_frame;
    }
    // Measured against the frame on screen just before the end boundary, so there must be one:
    // end_frame 0 has none.
    if (range.end_frame > 0 && asked_end < grid.end_seconds &&
        !moves_to_boundary(asked_end, range.cut.end_seconds, starts[range.end_frame - 1], nominal_frame_seconds)) {
      range.cut.end_seconds = asked_end;
    }
    // Both edges met on one boundary: at 30 fps, 0.01 to 0.02 s moves to 0.033 at both ends and is
    // dropped.
    if (!(range.cut.start_seconds < range.cut.end_seconds)) continue;
    // A range without a frame of its own leaves this alone, so a still can play on through several
    // ranges.
    if (range.first_frame < range.end_frame) last_shown = range.end_frame - 1;
    out.push_back(range);
  }
  if (out.empty()) {
    const bool all_past_the_end = std::all_of(ranges.begin(), ranges.end(), [&](const ClipRange& range) {
      return range.start_seconds >= grid.end_seconds;
    });
    if (all_past_the_end) {
      // The time is rounded to milliseconds for the message only: 12.34567 reads as 12.346.
      return Error("keep_ranges start after the input's last video frame, which ends at " +
                       shortest_decimal(std::round(grid.end_seconds * 1000) / 1000) + " seconds",
                   ErrorKind::invalid_input);
    }
    return Error("keep_ranges keep no video frame: a range must hold the start of at least one frame",
                 ErrorKind::invalid_input);
  }
  return out;
}

bool shows_still_from_start(const GridRange& range, const FrameGrid& grid) {
  // The frame count is checked first because an empty range may have first_frame one past the last
  // start.
  return range.first_frame < range.end_frame &&
         grid.frame_starts_seconds[range.first_frame] < range.cut.start_seconds - kFrameEdgeToleranceSeconds;
}

std::vector<ClipRange> picture_spans(std::span<const GridRange> ranges, const FrameGrid& grid) {
  std::vector<ClipRange> out;
  out.reserve(ranges.size());
  for (const auto& range : ranges) {
    if (range.first_frame < range.end_frame) {
      // The minimum serves both cases: a still that began at 2 under a cut from 3 is read from 2,
      // while a cut from 4.2 whose own first frame starts at 5 is read from 4.2.
      out.push_back({std::min(range.cut.start_seconds, grid.frame_starts_seconds[range.first_frame]),
                     range.cut.end_seconds});
    } else {
      const double after = out.empty() ? range.cut.start_seconds : out.back().end_seconds;
      // An empty span is still written, so entry i goes on matching ranges[i].
      out.push_back({after, after});
    }
  }
  return out;
}

std::vector<GridRange> reach_past_picture(std::span<const ClipRange> asked, std::span<const GridRange> cut,
                                          const FrameGrid& grid, double held_until) {
  // Additions go behind the copied entries, so out[next] stays the counterpart of cut[next]. Both
  // inputs must be in request order for the single forward pass to pair them.
  std::vector<GridRange> out(cut.begin(), cut.end());
  const std::size_t frames = grid.frame_starts_seconds.size();
  std::size_t next = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    while (next < cut.size() && cut[next].requested_index < i) ++next;
    const double end = std::min(asked[i].end_seconds, held_until);
    if (end <= grid.end_seconds) continue;
    // Only the last ranges reach past the end, so what is added stays in order.
    if (next < cut.size() && cut[next].requested_index == i) {
      // With the picture ending at 10, a range asked from 8 to 12 and held until 11 now ends at
      // 11; its frames don't change.
      out[next].cut.end_seconds = end;
    } else if (const double start = std::max(asked[i].start_seconds, grid.end_seconds); end > start) {
      // A range from 10.5 to 12 that the snap dropped comes back as 10.5 to 11, with both frame
      // indices one past the last frame.
      out.push_back({{start, end}, frames, frames, i});
    }
  }
  return out;
}

std::vector<ClipRange> cut_ranges(std::span<const GridRange> ranges) {
  std::vector<ClipRange> out;
  out.reserve(ranges.size());
  // Positions follow `ranges`, not the request: dropped ranges leave no gap here, and
  // requested_index is what leads back.
  for (const auto& range : ranges) out.push_back(range.cut);
  return out;
}

}  // namespace zuvo
