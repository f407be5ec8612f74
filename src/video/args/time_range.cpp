#include "video/args/time_range.h"

#include <cmath>

namespace zuvo {

Result<ClipRange> parse_clip_range(const Json& json) { return read_record<ClipRange>(json); }

Json clip_range_to_value(const ClipRange& range) { return Json(write_record(range)); }

OrderedJson write_clip_range(const ClipRange& range) { return write_record(range); }

OrderedJson write_kept_ranges(const std::vector<ClipRange>& ranges) { return Codec<std::vector<ClipRange>>::write(ranges); }

Result<RenderQuality> parse_render_quality(const Json& json) { return Codec<RenderQuality>::read(json); }

RenderQuality effective_quality(const std::optional<RenderQuality>& quality) {
  return quality.value_or(RenderQuality::draft);
}

Status validate_playback_speed(const double& speed) {
  if (!std::isfinite(speed) || speed < kMinPlaybackSpeed || speed > kMaxPlaybackSpeed) {
    return Error("playback_speed must be finite and between 0.25 and 4.0", ErrorKind::invalid_input);
  }
  return {};
}

Json playback_speed_to_value(double speed) { return std::isfinite(speed) ? Json(speed) : Json(nullptr); }

}  // namespace zuvo
