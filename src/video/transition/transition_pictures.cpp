#include "video/transition/transition_pictures.h"

#include <algorithm>
#include <vector>

#include "base/run_alongside.h"
#include "video/engine_context.h"
#include "video/ffmpeg/input_seek.h"
#include "video/frame_rate.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

Task<Result<CutTimeline>> list_around(EngineContext context, std::string input_path, ClipRange range) {
  const auto file = resolve_video_input(context.workspace_root, input_path);
  // The input probe reports why it does not resolve.
  if (!file.ok()) co_return file.error();
  const std::vector<ClipRange> ranges = {range};
  // Only the picture's frames are read from it.
  auto listing = probe_cut_timeline_around(context, *file, ranges, ListedStreams::first_video);
  co_return co_await std::move(listing);
}

}  // namespace

ClipPicture clip_picture_on_grid(const ClipRange& range, const FrameGrid& grid, double nominal_frame_seconds) {
  const std::vector<ClipRange> ranges = {range};
  const auto cut = snap_to_frame_grid(ranges, grid, nominal_frame_seconds);
  ClipPicture picture;
  if (!cut.ok()) return picture;
  const GridRange& kept = cut->front();
  const auto& starts = grid.frame_starts_seconds;
  picture.cut = kept.cut;
  if (shows_still_from_start(kept, grid)) {
    picture.still_start_seconds = starts[kept.first_frame];
    picture.still_fence_seconds = std::max(0.0, fence_before_frame(grid, kept.first_frame));
  }
  // The input's last frame too: a stream whose frames carry no duration (a browser's WebM)
  // ends, for its decoder, a guessed tick after it.
  const bool keeps_last_frame = kept.end_frame == starts.size();
  picture.held_to_end =
      keeps_last_frame || kept.cut.end_seconds < starts[kept.end_frame] - kFrameEdgeToleranceSeconds;
  return picture;
}

Task<std::pair<Result<CutTimeline>, Result<CutTimeline>>> list_clip_frames(EngineContext context,
                                                                           std::string first_path,
                                                                           ClipRange first_range,
                                                                           std::string second_path,
                                                                           ClipRange second_range) {
  // A failed listing must not end the one beside it: both are reported later, in order.
  auto first = failure_as_value(list_around(context, std::move(first_path), first_range));
  auto second = list_around(context, std::move(second_path), second_range);
  auto both = run_alongside(std::move(first), std::move(second));
  auto listed = co_await std::move(both);
  auto [first_listed, second_listed] = std::move(listed).value();
  co_return std::pair{std::move(first_listed), std::move(second_listed)};
}

Task<Result<ClipPicture>> clip_picture(EngineContext context, std::filesystem::path file, MediaInfo media,
                                       ClipRange range, Result<CutTimeline> listed) {
  auto listing =
      whole_listing_unless_decided(context, file, {range}, media, std::move(listed), ListedStreams::first_video);
  auto timeline = co_await std::move(listing);
  if (!timeline.ok()) co_return std::move(timeline).error();
  if (!timeline->frames) co_return Error("the input's frame times were not read", ErrorKind::invalid_input);
  co_return clip_picture_on_grid(range, *timeline->frames, frame_seconds_of(media));
}

}  // namespace zuvo
