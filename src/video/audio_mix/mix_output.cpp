#include "video/audio_mix/mix_output.h"

#include <cmath>

#include "base/text.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

Result<std::string> mix_output_extension(std::string_view output_name) {
  const auto extension = path_extension(output_name);
  if (extension) {
    for (const std::string_view allowed : {"mp4", "mov"}) {
      if (equals_ignore_ascii_case(*extension, allowed)) return std::string(allowed);
    }
  }
  return Error("output_name must end with .mp4 or .mov", ErrorKind::invalid_input);
}

Status check_mix_output(const MediaInfo& source, const MediaInfo& output) {
  const bool matches = output.has_video && output.has_audio && output.width == source.width &&
                       output.height == source.height &&
                       output.display_rotation_degrees.value == source.display_rotation_degrees.value &&
                       output.frame_rate == source.frame_rate &&
                       std::abs(output.duration_seconds - source.duration_seconds) <= kMixDurationToleranceSeconds;
  if (!matches) return Error("audio-only mix failed picture/timeline validation");
  return {};
}

}  // namespace zuvo
