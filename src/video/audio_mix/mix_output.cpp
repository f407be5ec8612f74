/*
 * Settles the container from the requested name, and later compares the probe of the written file
 * with the source's. The comparison goes picture, then audio, then duration, and stops at the
 * first difference, which `check_mix_output` returns as an error under one fixed context.
 */
#include "video/audio_mix/mix_output.h"

#include <cmath>

#include "base/text.h"
#include "video/render_tail/output_checks.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

Result<std::string> mix_output_extension(std::string_view output_name) {
  const auto extension = path_extension(output_name);
  if (extension) {
    for (const std::string_view allowed : {"mp4", "mov"}) {
      // Gives back the listed spelling, not the caller's: "clip.MOV" yields "mov".
      if (equals_ignore_ascii_case(*extension, allowed)) return std::string(allowed);
    }
  }
  return Error("output_name must end with .mp4 or .mov", ErrorKind::invalid_input);
}

namespace {

std::optional<std::string> mix_mismatch(const MediaInfo& source, const MediaInfo& output) {
  if (auto picture = kept_picture_mismatch(source, output)) return picture;
  if (!output.has_audio) return "no audio stream";
  // Negating the passing test makes a NaN duration a mismatch. For a 10 s source, 10.08 s passes
  // and 10.2 s does not.
  if (!(std::abs(output.duration_seconds - source.duration_seconds) <= kMixDurationToleranceSeconds)) {
    return duration_mismatch(source.duration_seconds, output.duration_seconds);
  }
  return std::nullopt;
}

}  // namespace

Status check_mix_output(const MediaInfo& source, const MediaInfo& output) {
  if (const auto mismatch = mix_mismatch(source, output)) {
    return Error(*mismatch).context("audio-only mix failed picture/timeline validation");
  }
  return {};
}

}  // namespace zuvo
