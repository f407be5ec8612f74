// Which parts of an input a cut lists with FFprobe. Listing every packet of an hour costs
// seconds, so a cut of a few ranges lists only around them and the input's end: FFprobe's
// "-read_intervals" seeks to each one's start (to the keyframe at or before it) and lists
// on until a packet reaches its end. The listing is read back as runs of packets in decode
// order, one per interval (cut_timeline.h), and the frame grid trusts only what each run
// shows it holds whole (frame_grid.h); a cut whose frames are not all inside is listed whole.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "video/args/time_range.h"

namespace zuvo {

// How far before a kept range its interval starts, and past its end it goes: the frame
// before the range, a picture's reordering delay and the sound interleaved with the
// pictures (a QuickTime file is read in time order, up to a second apart) all fit.
inline constexpr double kListingLeadSeconds = 5.0;
inline constexpr double kListingTailSeconds = 5.0;

// An interval's times, on the file's clock: a seek "before any start" lands on the first
// packet, one "past any end" on the last keyframe.
inline constexpr double kBeforeAnyStartSeconds = -1e9;
inline constexpr double kPastAnyEndSeconds = 1e9;

// One interval of the listing: from `from_seconds` to `to_seconds`, or to the end of the
// file when it has none.
struct ListingInterval {
  double from_seconds = 0;
  std::optional<double> to_seconds;
  friend bool operator==(const ListingInterval&, const ListingInterval&) = default;
};

// The intervals in the order FFprobe lists them: the input's end first (from its last
// keyframe to the end of the file), then one per group of nearby ranges from the last to
// the first, so every interval seeks back and each run of packets shows where it begins.
// The ranges' times are taken as the file's, less its start time (0 for most files); the
// grid checks what was listed against its real start. None when the ranges are not
// finite, ascending and apart (the render refuses them after its probe).
std::optional<std::vector<ListingInterval>> listing_intervals(std::span<const ClipRange> ranges);

// FFprobe's "-read_intervals" value: "1000000000.000000%,8.000000%14.000000,...".
std::string read_intervals_arg(std::span<const ListingInterval> intervals);

// Each interval is read from the keyframe its seek lands on, which in a recording with few
// keyframes (a screen recording may have one every 30 s, or one in all) lies far before
// it, so the intervals would read the same stretch again and again. The value that lists
// one packet after each interval's seek, to see where they land: "1000000000.000000%+#1,...".
std::string landing_intervals_arg(std::span<const ListingInterval> intervals);

// Where the intervals land (`landings[i]` for interval i, on the same clock) in a file of
// `duration_seconds`: none when reading each from its landing reads no more of the file than
// listing it whole; else the intervals whose reads overlap joined into one (from the
// earliest start to the latest end), in the same order, which read nothing twice and so
// never more than the whole.
std::optional<std::vector<ListingInterval>> cheaper_intervals(std::span<const ListingInterval> intervals,
                                                             std::span<const double> landings,
                                                             double duration_seconds);

}  // namespace zuvo
