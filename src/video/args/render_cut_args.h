// The arguments of `video_render_cut`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

struct RenderCutArgs {
  // The kept ranges stay on the source clock whatever the speed: at 2.0 a range from 10 to 14 s
  // lasts 2 s in the result. Reading refuses a speed that validate_playback_speed rejects.
  double playback_speed = 1.0;
  // Absent or null: 5 ms. The range 0..200 is the operation's check.
  std::optional<U16> audio_fade_ms;
  std::string input_path;
  // An absent key and an empty list read the same, as a vector cannot tell them apart. Both are
  // accepted here because review_path can supply the cut instead, so an empty list does not by
  // itself mean that nothing is kept.
  std::vector<ClipRange> keep_ranges;
  // Takes the place of keep_ranges but names a revision holding the ranges to remove, the opposite
  // sense. No rule in this record stops a request from setting both or neither.
  std::optional<std::string> review_path;
  std::string output_name;
  // Absent or null: draft.
  std::optional<RenderQuality> quality;

  static constexpr std::string_view record_name = "RenderCutArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("playback_speed", &RenderCutArgs::playback_speed,
              "Constant rate0.25..4 (1.1=10% faster). Default1. Pitch is preserved.\n"
              "Ranges are source-clock; keep the full range and audio_fade_ms0 for speed-only edits.")
            .schema_default()
            .checked(validate_playback_speed),
        field("audio_fade_ms", &RenderCutArgs::audio_fade_ms,
              "Fade each retained audio edge in milliseconds (0 disables). Defaults 5; maximum 200. No overlap or "
              "timeline shift."),
        field("input_path", &RenderCutArgs::input_path, "Workspace-relative path to an existing video file."),
        field("keep_ranges", &RenderCutArgs::keep_ranges, "Ordered, non-overlapping source ranges to retain.")
            .schema_default(),
        field("review_path", &RenderCutArgs::review_path,
              "Saved browser review revision with exact selected removal ranges. Omit keep_ranges when used.\n"
              "Uses the original review source; protected speech must still be validated before export.")
            .schema_default(),
        field("output_name", &RenderCutArgs::output_name,
              "New MP4/MOV video or M4A audio-only context filename under .marlet/artifacts. Existing files are never "
              "overwritten."),
        field("quality", &RenderCutArgs::quality, "Render quality: draft or standard. Defaults to draft.")};
  }
};

}  // namespace zuvo
