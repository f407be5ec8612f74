#include "video/broll/broll_stills.h"

#include <algorithm>
#include <cmath>

#include "video/engine/engine_context.h"
#include "video/media/cut_timeline.h"
#include "video/media/exact_seek.h"
#include "video/media/frame_rate.h"
#include "video/media/picture_pacing.h"

namespace zuvo {
namespace {

constexpr double kSecondsPerMicro = 1e-6;

// Where the listing's clock (the file's timestamps less its start) stands at a window's B-roll
// start, which counts from the start a whole read of the B-roll takes from its timestamps.
double listing_seconds(double b_roll_start_seconds, const BrollSourceTiming& timing) {
  return b_roll_start_seconds + static_cast<double>(timing.read_start_us - timing.file_start_us) * kSecondsPerMicro;
}

// A frame's start as the file holds it, back in ticks: the listing came from whole ticks.
std::int64_t file_ticks(double listing_seconds, const BrollSourceTiming& timing) {
  const long double file_seconds =
      static_cast<long double>(listing_seconds) + static_cast<long double>(timing.file_start_us) * 1e-6L;
  return std::llround(file_seconds * timing.time_base.den / timing.time_base.num);
}

ClipRange window_range(const BrollPlacement& p, const BrollSourceTiming& timing) {
  const double start = listing_seconds(p.b_roll_start_seconds, timing);
  return {start, start + (p.end_seconds - p.start_seconds)};
}

Task<Result<CutTimeline>> list_frames(EngineContext context, std::filesystem::path file, MediaInfo b_roll,
                                      std::vector<ClipRange> ranges) {
  // A listing by intervals assumes the seeks a container that seeks exactly makes.
  if (!seeks_exactly(b_roll)) {
    auto whole = probe_cut_timeline(context, file, true, {}, ListedStreams::first_video);
    co_return co_await std::move(whole);
  }
  // The B-roll's sound is never used: a sound stream FFprobe cannot describe must not fail it.
  auto around = probe_cut_timeline_around(context, file, ranges, ListedStreams::first_video);
  auto listed = co_await std::move(around);
  auto deciding = whole_listing_unless_decided(context, file, std::move(ranges), std::move(b_roll), std::move(listed),
                                               ListedStreams::first_video);
  co_return co_await std::move(deciding);
}

}  // namespace

std::vector<ClipRange> broll_listing_ranges(const std::vector<BrollPlacement>& placements,
                                            const BrollSourceTiming& timing) {
  std::vector<ClipRange> ranges;
  ranges.reserve(placements.size());
  for (const auto& p : placements) ranges.push_back(window_range(p, timing));
  return joined_ranges(std::move(ranges));
}

std::vector<std::optional<BrollStill>> stills_at_window_starts(const std::vector<BrollPlacement>& placements,
                                                               const FrameGrid& grid,
                                                               const BrollSourceTiming& timing,
                                                               double nominal_frame_seconds) {
  std::vector<std::optional<BrollStill>> stills;
  stills.reserve(placements.size());
  for (const auto& p : placements) {
    // Each window on its own: a still shown by the window before plays again in this one.
    const RangePicture picture = range_picture_on_grid(window_range(p, timing), grid, nominal_frame_seconds);
    if (!picture.still_start_seconds) {
      stills.emplace_back();
      continue;
    }
    // The file's first frame is fenced at its own start: on the window list's timeline the
    // entry before this one ends just ahead of it, and a fence further back would take that
    // entry's last frames in as this window's.
    stills.push_back(
        BrollStill{file_ticks(*picture.still_start_seconds, timing), file_ticks(picture.still_fence_seconds, timing)});
  }
  return stills;
}

Task<Result<std::vector<std::optional<BrollStill>>>> find_broll_stills(EngineContext context,
                                                                       std::filesystem::path file, MediaInfo b_roll,
                                                                       BrollSourceTiming timing,
                                                                       std::vector<BrollPlacement> placements) {
  const double nominal_frame = frame_seconds_of(b_roll);
  auto listing = list_frames(context, std::move(file), std::move(b_roll), broll_listing_ranges(placements, timing));
  auto listed = co_await std::move(listing);
  const CutTimeline timeline = ZUVO_CO_TRY(std::move(listed));
  if (!timeline.frames) co_return Error("the B-roll's frame times were not read", ErrorKind::invalid_input);
  co_return stills_at_window_starts(placements, *timeline.frames, timing, nominal_frame);
}

}  // namespace zuvo
