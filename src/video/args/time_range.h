// Source time ranges, render quality and playback speed: the small value
// types that recur across the tool arguments, reports and documents.
#pragma once

#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"

namespace zuvo {

struct ClipRange {
  double start_seconds = 0;
  double end_seconds = 0;

  static constexpr std::string_view record_name = "ClipRange";
  // Also read from [start, end].
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("start_seconds", &ClipRange::start_seconds, "Inclusive source start time in seconds."),
        field("end_seconds", &ClipRange::end_seconds, "Exclusive source end time in seconds.")};
  }
};

enum class RenderQuality { draft, standard };

template <>
struct EnumInfo<RenderQuality> {
  static constexpr std::string_view name = "RenderQuality";
  static constexpr std::array values = {
      EnumValue<RenderQuality>{RenderQuality::draft, "draft", "Fast, smaller preview suitable for review."},
      EnumValue<RenderQuality>{RenderQuality::standard, "standard", "Higher-quality H.264 export."}};
};

inline constexpr double kMinPlaybackSpeed = 0.25;
inline constexpr double kMaxPlaybackSpeed = 4.0;

Result<ClipRange> parse_clip_range(const Json& json);
// How far past the media's duration a range may end.
inline constexpr double kRangeEndToleranceSeconds = 0.01;

// At least one range, each finite with 0 <= start < end <= duration + 0.01, in order
// without overlap (touching is allowed). Messages name the range's index.
Status validate_keep_ranges(const std::vector<ClipRange>& ranges, double media_duration_seconds);

// How long the ranges last together.
inline double total_seconds(const std::vector<ClipRange>& ranges) {
  double total = 0;
  for (const auto& range : ranges) total += range.end_seconds - range.start_seconds;
  return total;
}
// The ranges in order of their starts, those that overlap or touch joined into one.
std::vector<ClipRange> joined_ranges(std::vector<ClipRange> ranges);
// A generic value: keys in byte order, a value that is not finite as null.
Json clip_range_to_value(const ClipRange& range);
// Declaration order: {"start_seconds":1.5,"end_seconds":4.0}.
OrderedJson write_clip_range(const ClipRange& range);
OrderedJson write_kept_ranges(const std::vector<ClipRange>& ranges);

Result<RenderQuality> parse_render_quality(const Json& json);
// Absent counts as draft.
RenderQuality effective_quality(const std::optional<RenderQuality>& quality);

// The field check of every `playback_speed`: finite and 0.25 to 4.0 inclusive.
Status validate_playback_speed(const double& speed);
Json playback_speed_to_value(double speed);

}  // namespace zuvo
