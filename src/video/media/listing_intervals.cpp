/*
 * Plans which stretches of a file FFprobe lists, writes them as arguments, and replans once it is
 * known where the seeks land. listing_intervals makes the first plan, landing_intervals_arg asks
 * for one packet per interval, and cheaper_intervals takes those landings in the same order and
 * joins reads that overlap. read_intervals_arg can write either plan.
 */
#include "video/media/listing_intervals.h"

#include <algorithm>
#include <cmath>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {

std::optional<std::vector<ListingInterval>> listing_intervals(std::span<const ClipRange> ranges) {
  if (ranges.empty()) return std::nullopt;
  // Ascending groups: a range whose interval meets the one before joins it.
  std::vector<ListingInterval> groups;
  double previous_end = 0;
  for (const auto& range : ranges) {
    // Ranges may touch but not overlap, and the first may start at 0.
    if (!std::isfinite(range.start_seconds) || !std::isfinite(range.end_seconds) || range.start_seconds < 0 ||
        range.end_seconds <= range.start_seconds || range.start_seconds < previous_end) {
      return std::nullopt;
    }
    previous_end = range.end_seconds;
    const double from = range.start_seconds - kListingLeadSeconds;
    const double to = range.end_seconds + kListingTailSeconds;
    // Ranges 10 to 12 and 20 to 22 widen to 5 to 17 and 15 to 27, which meet and become 5 to 27.
    // Each group is given an end, so reading it here is sound.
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
    // Nothing after the percent sign means reading on to the end of the file.
    out += ffmpeg_seconds(interval.from_seconds) + "%";
    if (interval.to_seconds) out += ffmpeg_seconds(*interval.to_seconds);
  }
  return out;
}

std::string landing_intervals_arg(std::span<const ListingInterval> intervals) {
  std::string out;
  for (const auto& interval : intervals) {
    if (!out.empty()) out += ',';
    out += ffmpeg_seconds(interval.from_seconds) + "%+#1";
  }
  return out;
}

std::optional<std::vector<ListingInterval>> cheaper_intervals(std::span<const ListingInterval> intervals,
                                                             std::span<const double> landings,
                                                             double duration_seconds) {
  // Landings pair with intervals by position, so a missing one leaves nothing to plan with.
  if (landings.size() != intervals.size() || !std::isfinite(duration_seconds)) return std::nullopt;
  struct Read {
    double from_seconds;
    double to_seconds;
    std::size_t index;
  };
  std::vector<Read> reads;
  double planned = 0;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (!std::isfinite(landings[i])) return std::nullopt;
    const double from = std::clamp(landings[i], 0.0, duration_seconds);
    // An open interval is read to the end of the file. Using `from` as the lower limit keeps a
    // landing past the interval's end from giving a negative length.
    const double to = std::clamp(intervals[i].to_seconds.value_or(duration_seconds), from, duration_seconds);
    planned += to - from;
    reads.push_back({from, to, i});
  }
  // Overlaps count each time they are read. In a 100 s file with a single keyframe at 0, the open
  // interval reads 100 s and one ending at 67 reads 67 more: 167 is over 100, so they are joined.
  if (planned <= duration_seconds) return std::nullopt;
  // Ordered by landing, not by asked start, because the overlap test below compares each read only
  // with the joined stretch before it.
  std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) { return a.from_seconds < b.from_seconds; });
  std::vector<ListingInterval> joined;
  double joined_to = 0;
  for (const auto& read : reads) {
    const ListingInterval& interval = intervals[read.index];
    if (!joined.empty() && read.from_seconds <= joined_to) {
      auto& last = joined.back();
      // The joined interval keeps asked times, not landings: the seek is still made to the
      // earliest asked start.
      last.from_seconds = std::min(last.from_seconds, interval.from_seconds);
      if (!last.to_seconds || !interval.to_seconds) {
        // No end means the end of the file, so it outlasts a stated end.
        last.to_seconds.reset();
      } else {
        last.to_seconds = std::max(*last.to_seconds, *interval.to_seconds);
      }
      joined_to = std::max(joined_to, read.to_seconds);
      continue;
    }
    joined.push_back(interval);
    joined_to = read.to_seconds;
  }
  // Listed as before: the one that reaches the end first, then from the last to the first.
  std::stable_sort(joined.begin(), joined.end(), [](const ListingInterval& a, const ListingInterval& b) {
    if (a.to_seconds.has_value() != b.to_seconds.has_value()) return !a.to_seconds.has_value();
    return a.from_seconds > b.from_seconds;
  });
  return joined;
}

}  // namespace zuvo
