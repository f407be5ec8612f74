#include "video/keep_range/range_reads.h"

#include <algorithm>

#include "video/media/exact_seek.h"

namespace zuvo {

std::vector<RangeRead> plan_range_reads(std::span<const ClipRange> ranges, const MediaInfo& input) {
  if (ranges.empty()) return {};
  const bool seekable = seeks_exactly(input);
  // The ranges after which a new read starts: every gap past the threshold, the longest
  // ones when there are too many.
  std::vector<std::size_t> splits;
  if (seekable) {
    for (std::size_t i = 1; i < ranges.size(); ++i) {
      if (ranges[i].start_seconds - ranges[i - 1].end_seconds > kSeekGapSeconds) splits.push_back(i);
    }
  }
  if (splits.size() + 1 > kMaxRangeReads) {
    const auto gap = [&](std::size_t i) { return ranges[i].start_seconds - ranges[i - 1].end_seconds; };
    std::stable_sort(splits.begin(), splits.end(), [&](std::size_t a, std::size_t b) { return gap(a) > gap(b); });
    splits.resize(kMaxRangeReads - 1);
    std::sort(splits.begin(), splits.end());
  }
  splits.push_back(ranges.size());
  std::vector<RangeRead> reads;
  std::size_t first = 0;
  for (const std::size_t end : splits) {
    reads.push_back({input_seek_before(input, ranges[first].start_seconds), first, end});
    first = end;
  }
  return reads;
}

}  // namespace zuvo
