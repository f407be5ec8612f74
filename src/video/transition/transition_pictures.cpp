/*
 * Works in two stages: both inputs' frames are listed at once, then a listing is turned into the
 * picture its clip starts from. A listing that fails is passed on as a value, so the caller can
 * run its own checks between the stages and report their errors first. The second stage settles on
 * a listing, tests it, and derives picture, grid and clock prefix from that one timeline.
 */
#include "video/transition/transition_pictures.h"

#include <vector>

#include "base/run_alongside.h"
#include "video/engine/engine_context.h"
#include "video/media/frame_rate.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

Task<Result<CutTimeline>> list_around(EngineContext context, std::string input_path, ClipRange range) {
  const auto file = resolve_video_input(context.workspace_root, input_path);
  // The input probe reports why it does not resolve.
  if (!file.ok()) co_return file.error();
  const std::vector<ClipRange> ranges = {range};
  // Its sound too: a range may reach past the last frame as far as the sound goes.
  auto listing = probe_cut_timeline_around(context, *file, ranges, ListedStreams::all);
  co_return co_await std::move(listing);
}

}  // namespace

Task<ClipListings> list_clip_frames(EngineContext context,
                                                                           std::string first_path,
                                                                           ClipRange first_range,
                                                                           std::string second_path,
                                                                           ClipRange second_range) {
  // A failed listing must not end the one beside it: both are reported later, in order.
  auto first = failure_as_value(list_around(context, std::move(first_path), first_range));
  auto second = list_around(context, std::move(second_path), second_range);
  auto both = run_alongside(std::move(first), std::move(second));
  auto listed = co_await std::move(both);
  // The first task's failure now sits inside the value, so value() is taken without a check. Both
  // halves may still hold an error and need ok() before use.
  auto [first_listed, second_listed] = std::move(listed).value();
  co_return std::pair{std::move(first_listed), std::move(second_listed)};
}

Task<Result<ClipFrames>> clip_frames(EngineContext context, std::filesystem::path file, MediaInfo media,
                                     ClipRange range, Result<CutTimeline> listed) {
  auto listing = whole_listing_unless_decided(context, file, {range}, media, std::move(listed), ListedStreams::all);
  auto timeline = co_await std::move(listing);
  if (!timeline.ok()) co_return std::move(timeline).error();
  // A listing can succeed and still carry no frames, so this test has to come before the
  // dereferences below.
  if (!timeline->frames) co_return Error("the input's frame times were not read", ErrorKind::invalid_input);
  RangePicture picture =
      range_picture_on_grid(range, *timeline->frames, frame_seconds_of(media), picture_held_until(media, *timeline));
  // Reads the grid's time base before the next line moves the grid away.
  std::string clock_prefix = kept_picture_clock_prefix(timeline->frames->time_base, media);
  co_return ClipFrames{std::move(picture), std::move(*timeline->frames), std::move(clock_prefix)};
}

}  // namespace zuvo
