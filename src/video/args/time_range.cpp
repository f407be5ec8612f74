/*
 * Converts, joins and checks time ranges, render quality and playback speed. Reading and writing
 * go through the record and codec helpers, so the JSON shape follows the field tables of the
 * types. The validators return the first problem found as an invalid_input error and change
 * nothing, while joined_ranges takes ranges in any order and checks none of them.
 */
#include "video/args/time_range.h"

#include <algorithm>
#include <cmath>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {

Result<ClipRange> parse_clip_range(const Json& json) { return read_record<ClipRange>(json); }

std::vector<ClipRange> joined_ranges(std::vector<ClipRange> ranges) {
  // Once sorted by start, a range can only meet the last joined one, so a single pass is enough.
  std::sort(ranges.begin(), ranges.end(),
            [](const ClipRange& a, const ClipRange& b) { return a.start_seconds < b.start_seconds; });
  std::vector<ClipRange> joined;
  for (const auto& range : ranges) {
    if (!joined.empty() && range.start_seconds <= joined.back().end_seconds) {
      // The max keeps a contained range from shortening the result: 0-10 followed by 2-5 stays
      // 0-10, while 0-3 followed by 3-5 becomes 0-5.
      joined.back().end_seconds = std::max(joined.back().end_seconds, range.end_seconds);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

Json clip_range_to_value(const ClipRange& range) { return Json(write_record(range)); }

OrderedJson write_clip_range(const ClipRange& range) { return write_record(range); }

OrderedJson write_kept_ranges(const std::vector<ClipRange>& ranges) { return Codec<std::vector<ClipRange>>::write(ranges); }

Result<RenderQuality> parse_render_quality(const Json& json) { return Codec<RenderQuality>::read(json); }

RenderQuality effective_quality(const std::optional<RenderQuality>& quality) {
  return quality.value_or(RenderQuality::draft);
}

Status validate_playback_speed(const double& speed) {
  // NaN compares false against both bounds and would pass them, hence the separate finiteness
  // test.
  if (!std::isfinite(speed) || speed < kMinPlaybackSpeed || speed > kMaxPlaybackSpeed) {
    return Error("playback_speed must be finite and between 0.25 and 4.0", ErrorKind::invalid_input);
  }
  return {};
}

Json playback_speed_to_value(double speed) { return std::isfinite(speed) ? Json(speed) : Json(nullptr); }

Status validate_keep_ranges(const std::vector<ClipRange>& ranges, double media_duration_seconds) {
  if (ranges.empty()) return Error("keep_ranges must contain at least one range", ErrorKind::invalid_input);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const ClipRange& range = ranges[i];
    const std::string name = "range " + std::to_string(i);
    if (!std::isfinite(range.start_seconds) || !std::isfinite(range.end_seconds)) {
      return Error(name + " contains a non-finite timestamp", ErrorKind::invalid_input);
    }
    if (range.start_seconds < 0 || range.end_seconds <= range.start_seconds) {
      return Error(name + " must have 0 <= start_seconds < end_seconds", ErrorKind::invalid_input);
    }
    // The tolerance absorbs small differences in the reported duration: for a 10 s source an end
    // of 10.005 passes and 10.02 fails.
    if (range.end_seconds > media_duration_seconds + kRangeEndToleranceSeconds) {
      return Error(name + " exceeds media duration " + shortest_decimal(media_duration_seconds),
                   ErrorKind::invalid_input);
    }
    // Comparing with the previous range is enough: each has a positive length by now, so ordered
    // neighbours mean the whole list is ordered.
    if (i > 0 && range.start_seconds < ranges[i - 1].end_seconds) {
      return Error("keep_ranges must be ordered and non-overlapping", ErrorKind::invalid_input);
    }
  }
  return {};
}

}  // namespace zuvo
