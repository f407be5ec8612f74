/*
 * Maps requested time ranges onto whole video frames, using the sorted list of frame start times.
 * frame_grid_decides tells whether a partial listing covers enough around the ranges for
 * snap_to_frame_grid to be relied on. Snapping turns each range into a half-open run of frame
 * indexes and the time they fill. reach_past_picture can then lengthen that result beyond the last
 * frame, using requested_index to match it to the request.
 */
#include "video/keep_range/frame_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "video/ffmpeg_numbers.h"

namespace zuvo {

// A frame lasts until the next one starts; the last has no successor, so it takes the grid's end.
double frame_end_seconds(const FrameGrid& grid, std::size_t index) {
  const auto& starts = grid.frame_starts_seconds;
  return index + 1 < starts.size() ? starts[index + 1] : grid.end_seconds;
}

namespace {

// One span must cover the whole stretch: two spans that each hold one end may leave unlisted
// frames between them.
bool inside_one_span(const std::vector<ClipRange>& spans, double from, double to) {
  return std::any_of(spans.begin(), spans.end(), [&](const ClipRange& span) {
    return span.start_seconds <= from && to <= span.end_seconds;
  });
}

}  // namespace

bool frame_grid_decides(std::span<const ClipRange> ranges, const FrameGrid& grid) {
  // A grid without listed spans is accepted as complete.
  if (!grid.listed_spans) return true;
  const auto& spans = *grid.listed_spans;
  const auto& starts = grid.frame_starts_seconds;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The last two frames and everything after them must lie in one span, which only a span with an
  // infinite end can satisfy.
  if (starts.size() < 2 || !inside_one_span(spans, starts[starts.size() - 2], kInfinity)) return false;
  // The frames snap_to_frame_grid looks at, with one more on each side.
  return std::all_of(ranges.begin(), ranges.end(), [&](const ClipRange& range) {
    const auto first = std::lower_bound(starts.begin(), starts.end(), range.start_seconds - kFrameEdgeToleranceSeconds);
    const auto end = std::lower_bound(first, starts.end(), range.end_seconds - kFrameEdgeToleranceSeconds);
    // With no earlier frame listed, the span must reach back to minus infinity, so that no
    // unlisted frame can precede the first.
    const double from = first == starts.begin() ? -kInfinity : *(first - 1);
    const double to = end == starts.end() ? kInfinity : *end;
    return inside_one_span(spans, from, to);
  });
}

Result<std::vector<GridRange>> snap_to_frame_grid(std::span<const ClipRange> ranges, const FrameGrid& grid) {
  const auto& starts = grid.frame_starts_seconds;
  std::vector<GridRange> out;
  out.reserve(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // A frame belongs to the range that holds its start. With starts 0, 0.04, 0.08 and 0.12 and a
    // tolerance far below a frame, 0.05 to 0.12 keeps only frame 2, and the cut becomes 0.08 to
    // 0.12. The tolerance is subtracted at both edges, so a frame start that rounding puts just
    // before a boundary still counts as on it.
    const auto first = std::lower_bound(starts.begin(), starts.end(), ranges[i].start_seconds - kFrameEdgeToleranceSeconds);
    const auto end = std::lower_bound(first, starts.end(), ranges[i].end_seconds - kFrameEdgeToleranceSeconds);
    // A range without a frame start is dropped, so positions in the result can differ from those
    // in the request; requested_index keeps the link.
    if (first == end) continue;
    GridRange range;
    range.first_frame = static_cast<std::size_t>(first - starts.begin());
    range.end_frame = static_cast<std::size_t>(end - starts.begin());
    range.cut = {*first, frame_end_seconds(grid, range.end_frame - 1)};
    range.requested_index = i;
    out.push_back(range);
  }
  if (out.empty()) {
    const bool all_past_the_end = std::all_of(ranges.begin(), ranges.end(), [&](const ClipRange& range) {
      return range.start_seconds >= grid.end_seconds;
    });
    if (all_past_the_end) {
      return Error("keep_ranges start after the input's last video frame, which ends at " +
                       shortest_decimal(std::round(grid.end_seconds * 1000) / 1000) + " seconds",
                   ErrorKind::invalid_input);
    }
    return Error("keep_ranges keep no video frame: a range must hold the start of at least one frame",
                 ErrorKind::invalid_input);
  }
  return out;
}

// Both lists must be in request order, since `next` only moves forward. With the picture ending at
// 10 and held_until at 12, a cut asked as 9 to 11.5 is extended to 11.5, while a frameless 10.5 to
// 13 is added as 10.5 to 12.
std::vector<GridRange> reach_past_picture(std::span<const ClipRange> asked, std::span<const GridRange> cut,
                                          const FrameGrid& grid, double held_until) {
  std::vector<GridRange> out(cut.begin(), cut.end());
  const std::size_t frames = grid.frame_starts_seconds.size();
  std::size_t next = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    while (next < cut.size() && cut[next].requested_index < i) ++next;
    const double end = std::min(asked[i].end_seconds, held_until);
    if (end <= grid.end_seconds) continue;
    // Only the last ranges reach past the end, so what is added stays in order.
    if (next < cut.size() && cut[next].requested_index == i) {
      // Appending happens only behind the copied entries, so the same index still names the same
      // range in `out` and `cut`.
      out[next].cut.end_seconds = end;
    } else if (const double start = std::max(asked[i].start_seconds, grid.end_seconds); end > start) {
      // Equal first and end indexes mark a range that has time but no frames of its own.
      out.push_back({{start, end}, frames, frames, i});
    }
  }
  return out;
}

std::vector<ClipRange> cut_ranges(std::span<const GridRange> ranges) {
  std::vector<ClipRange> out;
  out.reserve(ranges.size());
  for (const auto& range : ranges) out.push_back(range.cut);
  return out;
}

}  // namespace zuvo
