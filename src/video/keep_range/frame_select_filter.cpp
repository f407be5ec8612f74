#include "video/keep_range/frame_select_filter.h"

#include <algorithm>
#include <vector>

#include "video/ffmpeg/expression_tree.h"
#include "video/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// Earlier and later than any frame, for ranges at the grid's ends.
constexpr double kBeyondGridSeconds = 1.0;

double lower_fence(const GridRange& range, const FrameGrid& grid) {
  const auto& starts = grid.frame_starts_seconds;
  if (range.first_frame == 0) return starts.front() - kBeyondGridSeconds;
  return (starts[range.first_frame - 1] + starts[range.first_frame]) / 2;
}

double upper_fence(const GridRange& range, const FrameGrid& grid) {
  const auto& starts = grid.frame_starts_seconds;
  if (range.end_frame >= starts.size()) return grid.end_seconds + kBeyondGridSeconds;
  return (starts[range.end_frame - 1] + starts[range.end_frame]) / 2;
}

}  // namespace

std::string frame_select_filter(std::span<const GridRange> all, const FrameGrid& grid, const RangeRead& read) {
  const std::span<const GridRange> ranges = all.subspan(read.first, read.end - read.first);
  const std::size_t last = ranges.size() - 1;
  // A time on the read's clock. Nothing before the seek reaches the chain, so a fence
  // there is the seek's own time.
  const auto seek = static_cast<double>(read.seek.whole_seconds);
  const auto at = [&](double seconds) {
    return seconds_after_seek(ffmpeg_seconds(read.seek.whole_seconds ? std::max(seconds, seek) : seconds), read.seek);
  };
  const auto kept = [&](std::size_t i) {
    return "between(t," + at(lower_fence(ranges[i], grid)) + "," + at(upper_fence(ranges[i], grid)) + ")";
  };
  // How much earlier than its source time range i plays, beyond the first range's start.
  std::vector<double> removed_before(all.size());
  double output_position = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    removed_before[i] = (all[i].cut.start_seconds - all[0].cut.start_seconds) - output_position;
    output_position += all[i].cut.end_seconds - all[i].cut.start_seconds;
  }
  const auto shift = [&](std::size_t i) { return "round(" + ffmpeg_seconds(removed_before[read.first + i]) + "/TB)"; };

  std::string filter;
  if (ranges[last].end_frame < grid.frame_starts_seconds.size()) {
    filter += "trim=end=" + at(upper_fence(ranges[last], grid)) + ",";
  }
  // Ranges are told apart at the fence before each one's first frame.
  const auto fence = [&](std::size_t i) { return at(lower_fence(ranges[i], grid)); };
  filter += "select='" + expression_tree("t", ranges.size(), fence, kept) + "'";
  // A later read starts where its first frame stands from the cut's first frame; the
  // difference is a whole number of ticks.
  std::string start = "PTS-STARTPTS";
  if (read.first > 0) {
    start += "+round(" + ffmpeg_seconds(ranges[0].cut.start_seconds - all[0].cut.start_seconds) + "/TB)";
  }
  filter += ",setpts='" + start + "-" + expression_tree("T", ranges.size(), fence, shift) + "'";
  return filter;
}

}  // namespace zuvo
