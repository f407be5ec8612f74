// Arguments of the two silence tools. The reader applies no default and no
// range: absent values reach the operations as absent, which fill them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

// Two plain argument records and the constants that go with them. Each fields() table ties a JSON
// key to a member and its help text, and the numeric settings are optionals so that an absent
// value stays distinct from one given as 0. The records share the description strings of the
// settings they have in common, so both tools document the same limits.
inline constexpr double kDefaultNoiseDb = -35;
inline constexpr double kDefaultMinimumSilenceSeconds = 0.8;
inline constexpr double kDefaultSilencePaddingSeconds = 0.1;
// 0 is a setting of its own (no fade), so a fallback to 5 has to test for absence, not for zero.
inline constexpr std::uint16_t kDefaultSilenceAudioFadeMs = 5;

inline constexpr std::string_view kSilenceInputDescription = "Workspace-relative path to an existing video file.";
// Range and default are repeated as text, so a change to kDefaultNoiseDb has to be made in this
// string too.
inline constexpr std::string_view kNoiseDbDescription =
    "Audio level in dB below which audio counts as silence. Range: -100 to 0. Defaults to -35.";
inline constexpr std::string_view kMinimumSilenceDescription =
    "Minimum continuous silence duration in seconds. Range: 0.05 to 60. Defaults to 0.8.";

struct DetectSilenceArgs {
  std::string input_path;
  std::optional<double> noise_db;
  std::optional<double> minimum_duration_seconds;

  static constexpr std::string_view record_name = "DetectSilenceArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("input_path", &DetectSilenceArgs::input_path, kSilenceInputDescription),
        field("noise_db", &DetectSilenceArgs::noise_db, kNoiseDbDescription),
        field("minimum_duration_seconds", &DetectSilenceArgs::minimum_duration_seconds, kMinimumSilenceDescription)};
  }
};

struct RemoveSilenceArgs {
  std::optional<U16> audio_fade_ms;
  std::string input_path;
  std::optional<double> noise_db;
  std::optional<double> minimum_duration_seconds;
  // Counts for each side of a silence, as the field text says: with 0.1, a silence from 2.0 to 3.0
  // s loses only 2.1 to 2.9 s.
  std::optional<double> padding_seconds;
  std::string output_name;
  std::optional<RenderQuality> quality;

  static constexpr std::string_view record_name = "RemoveSilenceArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("audio_fade_ms", &RemoveSilenceArgs::audio_fade_ms,
              "Fade each retained audio edge in milliseconds (0 disables). Defaults 5; maximum 200. No overlap or "
              "timeline shift."),
        field("input_path", &RemoveSilenceArgs::input_path, kSilenceInputDescription),
        field("noise_db", &RemoveSilenceArgs::noise_db, kNoiseDbDescription),
        field("minimum_duration_seconds", &RemoveSilenceArgs::minimum_duration_seconds, kMinimumSilenceDescription),
        field("padding_seconds", &RemoveSilenceArgs::padding_seconds,
              "Seconds retained on each side of a removed silence. Range: 0 to 2. Defaults to 0.1."),
        field("output_name", &RemoveSilenceArgs::output_name,
              "New MP4 filename written under .marlet/artifacts. Existing files are never overwritten."),
        field("quality", &RemoveSilenceArgs::quality, "Render quality: draft or standard. Defaults to draft.")};
  }
};

}  // namespace zuvo
