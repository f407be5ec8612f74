#include "video/keep_range/frame_select_filter.h"

#include <algorithm>
#include <vector>

#include "video/ffmpeg/expression_tree.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/picture_pacing.h"

namespace zuvo {
namespace {

// Frames [first, end) that keep their spacing in the output: source time `source_anchor`
// plays at `output_anchor`. A range is one piece, or two when it shows a still from its
// start: the still at the range's start, then the frames after it.
struct Piece {
  std::size_t first = 0;
  std::size_t end = 0;
  double source_anchor = 0;
  double output_anchor = 0;
  std::size_t range = 0;
};

double upper_fence(std::size_t end, const FrameGrid& grid) {
  if (end >= grid.frame_starts_seconds.size()) return grid.end_seconds + kBeyondGridSeconds;
  return fence_before_frame(grid, end);
}

std::vector<Piece> pieces_of(std::span<const GridRange> ranges, const FrameGrid& grid) {
  std::vector<Piece> out;
  double position = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const GridRange& range = ranges[i];
    std::size_t first = range.first_frame;
    if (shows_still_from_start(range, grid)) {
      out.push_back({first, first + 1, grid.frame_starts_seconds[first], position, i});
      ++first;
    }
    if (first < range.end_frame) out.push_back({first, range.end_frame, range.cut.start_seconds, position, i});
    position += range.cut.end_seconds - range.cut.start_seconds;
  }
  return out;
}

}  // namespace

std::string frame_select_filter(std::span<const GridRange> all, const FrameGrid& grid, const RangeRead& read,
                                double nominal_frame_seconds) {
  const auto& starts = grid.frame_starts_seconds;
  const std::vector<Piece> every = pieces_of(all, grid);
  std::vector<Piece> pieces;
  for (const auto& piece : every) {
    if (piece.range >= read.first && piece.range < read.end) pieces.push_back(piece);
  }
  if (pieces.empty()) return "select='0'";
  const std::size_t last = pieces.size() - 1;
  // A time on the read's clock. Nothing before the seek reaches the chain, so a fence
  // there is the seek's own time.
  const auto seek = static_cast<double>(read.seek.whole_seconds);
  const auto at = [&](double seconds) {
    return seconds_after_seek(ffmpeg_seconds(read.seek.whole_seconds ? std::max(seconds, seek) : seconds), read.seek);
  };
  const auto kept = [&](std::size_t i) {
    return "between(t," + at(fence_before_frame(grid, pieces[i].first)) + "," +
           at(upper_fence(pieces[i].end, grid)) + ")";
  };
  // How much earlier than its source time each piece plays, beyond the first frame's.
  const double first_source = starts[every.front().first];
  const auto shift = [&](std::size_t i) {
    return "round(" + ffmpeg_seconds((pieces[i].source_anchor - first_source) - pieces[i].output_anchor) + "/TB)";
  };

  std::string filter;
  if (pieces[last].end < starts.size()) filter += "trim=end=" + at(upper_fence(pieces[last].end, grid)) + ",";
  // Pieces are told apart at the fence before each one's first frame.
  const auto fence = [&](std::size_t i) { return at(fence_before_frame(grid, pieces[i].first)); };
  filter += "select='" + expression_tree("t", pieces.size(), fence, kept) + "'";
  // A later read starts where its first frame stands from the cut's first frame; the
  // difference is a whole number of ticks.
  std::string start = "PTS-STARTPTS";
  if (pieces[0].first != every.front().first) {
    start += "+round(" + ffmpeg_seconds(starts[pieces[0].first] - first_source) + "/TB)";
  }
  std::string timing = start + "-" + expression_tree("T", pieces.size(), fence, shift);

  // The output's last picture lasts to the picture's end (held_still_copy_seconds): the end
  // of the stream is mapped to the copy's time and `tpad` clones the frame. The end is told
  // from the frames by a register the final frame sets, not by its time: a stream whose
  // frames carry no duration (a browser's WebM) ends a guessed tick after its last frame.
  const Piece& final_piece = every.back();
  const bool holds_final = pieces[last].first == final_piece.first && pieces[last].range == final_piece.range;
  double picture_end = 0;
  for (const auto& range : all) picture_end += range.cut.end_seconds - range.cut.start_seconds;
  const std::size_t final_frame = final_piece.end - 1;
  const double final_shown_at = final_piece.output_anchor + (starts[final_frame] - final_piece.source_anchor);
  const auto copy_seconds = held_still_copy_seconds(picture_end, final_shown_at, nominal_frame_seconds);
  if (holds_final && copy_seconds) {
    const std::string copy_at = "round(" + ffmpeg_seconds(*copy_seconds) + "/TB)";
    const std::string final_passed = "st(0,gte(T," + at(fence_before_frame(grid, final_frame)) + "))";
    filter += ",setpts='if(ld(0)," + copy_at + "," + final_passed + ";" + timing + ")'" + one_more_picture_filter();
  } else {
    filter += ",setpts='" + timing + "'";
  }
  return filter;
}

}  // namespace zuvo
