#include "video/keep_range/frame_select_filter.h"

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

std::string frame_select_filter(std::span<const GridRange> ranges, const FrameGrid& grid) {
  const std::size_t last = ranges.size() - 1;
  const auto kept = [&](std::size_t i) {
    return "between(t," + ffmpeg_seconds(lower_fence(ranges[i], grid)) + "," +
           ffmpeg_seconds(upper_fence(ranges[i], grid)) + ")";
  };
  // How much earlier than its source time range i plays, beyond the first range's start.
  std::vector<double> removed_before(ranges.size());
  double output_position = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    removed_before[i] = (ranges[i].cut.start_seconds - ranges[0].cut.start_seconds) - output_position;
    output_position += ranges[i].cut.end_seconds - ranges[i].cut.start_seconds;
  }
  const auto shift = [&](std::size_t i) { return "round(" + ffmpeg_seconds(removed_before[i]) + "/TB)"; };

  std::string filter;
  if (ranges[last].end_frame < grid.frame_starts_seconds.size()) {
    filter += "trim=end=" + ffmpeg_seconds(upper_fence(ranges[last], grid)) + ",";
  }
  // Ranges are told apart at the fence before each one's first frame.
  const auto fence = [&](std::size_t i) { return ffmpeg_seconds(lower_fence(ranges[i], grid)); };
  filter += "select='" + expression_tree("t", ranges.size(), fence, kept) + "'";
  filter += ",setpts='PTS-STARTPTS-" + expression_tree("T", ranges.size(), fence, shift) + "'";
  return filter;
}

}  // namespace zuvo
