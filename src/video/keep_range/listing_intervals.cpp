/*
 * Turns the kept ranges of a cut into padded time intervals, then into one comma-separated
 * argument. Each range grows by a lead and a tail, ranges that then touch merge, and the groups
 * come out latest first, behind an interval with no end. read_intervals_arg keeps whatever order
 * it is given.
 */
#include "video/keep_range/listing_intervals.h"

#include <cmath>

#include "video/ffmpeg_numbers.h"

namespace zuvo {

std::optional<std::vector<ListingInterval>> listing_intervals(std::span<const ClipRange> ranges) {
  if (ranges.empty()) return std::nullopt;
  // Ascending groups: a range whose interval meets the one before joins it.
  std::vector<ListingInterval> groups;
  double previous_end = 0;
  for (const auto& range : ranges) {
    // An edge that is not finite, a negative start, an empty range or one starting before the last
    // ended gives no list; a range starting exactly there passes.
    if (!std::isfinite(range.start_seconds) || !std::isfinite(range.end_seconds) || range.start_seconds < 0 ||
        range.end_seconds <= range.start_seconds || range.start_seconds < previous_end) {
      return std::nullopt;
    }
    previous_end = range.end_seconds;
    const double from = range.start_seconds - kListingLeadSeconds;
    const double to = range.end_seconds + kListingTailSeconds;
    // Ends ascend, so the newer end replaces the older without a comparison. Every group has an
    // end here, which makes the dereference valid.
    if (!groups.empty() && from <= *groups.back().to_seconds) {
      groups.back().to_seconds = to;
    } else {
      groups.push_back({from, to});
    }
  }
  // Near the start the listing starts at the first packet, as a whole listing does.
  if (groups.front().from_seconds <= 0) groups.front().from_seconds = kBeforeAnyStartSeconds;
  std::vector<ListingInterval> out;
  out.reserve(groups.size() + 1);
  out.push_back({kPastAnyEndSeconds, std::nullopt});
  out.insert(out.end(), groups.rbegin(), groups.rend());
  return out;
}

std::string read_intervals_arg(std::span<const ListingInterval> intervals) {
  std::string out;
  for (const auto& interval : intervals) {
    if (!out.empty()) out += ',';
    out += ffmpeg_seconds(interval.from_seconds) + "%";
    if (interval.to_seconds) out += ffmpeg_seconds(*interval.to_seconds);
  }
  return out;
}

}  // namespace zuvo
