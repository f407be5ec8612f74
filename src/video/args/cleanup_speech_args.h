// Arguments of a speech cleanup: the source, the output, the user's direction and
// the typed policy resolved from it, with optional tuning. The reader keeps the
// values as sent; the cleanup applies the defaults and checks the ranges.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/args/video_rotation.h"

namespace zuvo {

// Holds a speech cleanup request: four switches for what may be cut, nested in the full set of
// paths, prompt and tuning values. The JSON reader fills both records through their fields()
// lists, and the function at the end does this for a baseline nested in a review request. Neither
// record checks ranges or rules between fields.
struct CleanupPolicy {
  bool remove_fillers = false;
  bool remove_non_speech_events = false;
  // Depends on remove_non_speech_events, yet the two flags are stored independently, so code using
  // a policy cannot take the pair as already checked.
  bool remove_false_starts = false;
  bool shorten_long_silences = false;

  static constexpr std::string_view record_name = "CleanupPolicy";
  static constexpr bool sequence_form = true;
  // The order is part of the array form: [true, false, false, true] turns on filler removal and
  // silence shortening only.
  static constexpr auto fields() {
    return std::tuple{
        field("remove_fillers", &CleanupPolicy::remove_fillers,
              "Remove configured standalone filler words such as um and uh."),
        field("remove_non_speech_events", &CleanupPolicy::remove_non_speech_events,
              "Remove acoustically detected non-speech vocalizations such as cough or throat-clear candidates."),
        field("remove_false_starts", &CleanupPolicy::remove_false_starts,
              "Remove an abandoned phrase when a detected non-speech event interrupts an immediate retake. "
              "Requires remove_non_speech_events because the compound cut contains that event."),
        field("shorten_long_silences", &CleanupPolicy::shorten_long_silences,
              "Shorten silent gaps over minimum_silence_seconds.")};
  }
};

struct CleanupSpeechArgs {
  std::string input_path;
  std::string output_name;
  // Nothing in this record derives the policy from this text; the two are read separately.
  std::string edit_prompt;
  CleanupPolicy policy;
  // From here on, none means the argument was not sent. Keeping it apart from a default lets later
  // code tell a missing value from an explicit one.
  std::optional<std::string> language;
  std::optional<double> noise_db;
  std::optional<double> minimum_silence_seconds;
  // Works together with the minimum: with the defaults 0.8 and 0.3, a pause of 2.0 seconds is long
  // enough to shorten, keeps 0.3 and loses 1.7, while one of 0.5 stays whole.
  std::optional<double> retained_silence_seconds;
  // Counted in frames, so its duration depends on the source: 3 frames last 0.1 seconds at 30 fps
  // and 0.12 at 25 fps.
  std::optional<U8> crossfade_frames;
  // An empty list is a value that was sent and differs from none.
  std::optional<std::vector<std::string>> filler_words;
  std::optional<VideoRotation> rotation;
  std::optional<RenderQuality> quality;

  static constexpr std::string_view record_name = "CleanupSpeechArgs";
  // Nested as a review request's baseline, it may come as an array of its twelve values.
  static constexpr bool sequence_form = true;
  // The array form follows this order, with policy as the fourth value. Inserting a field in the
  // middle shifts the values after it in arrays already written.
  static constexpr auto fields() {
    using A = CleanupSpeechArgs;
    return std::tuple{
        field("input_path", &A::input_path,
              "Workspace-relative path to an existing talking-head or interview video."),
        field("output_name", &A::output_name,
              "New MP4 or MOV filename written under .marlet/artifacts. Existing files are never overwritten."),
        field("edit_prompt", &A::edit_prompt,
              "Original natural-language cleanup direction, persisted for auditability. Codex resolves it into the "
              "typed policy below."),
        field("policy", &A::policy,
              "Explicit actions resolved from edit_prompt. Detection always runs; only enabled event classes are "
              "removed."),
        field("language", &A::language, "Whisper language code, such as en, or auto for detection. Defaults to en."),
        field("noise_db", &A::noise_db,
              "Audio level in dB below which audio counts as silence. Range: -100 to 0. Defaults to -35."),
        field("minimum_silence_seconds", &A::minimum_silence_seconds,
              "Minimum continuous silence duration in seconds. Range: 0.05 to 60. Defaults to 0.8."),
        field("retained_silence_seconds", &A::retained_silence_seconds,
              "Total natural breathing room retained inside each long pause. Range: 0.1 to 1.0. Defaults to 0.3 "
              "seconds."),
        field("crossfade_frames", &A::crossfade_frames,
              "Audio crossfade length at each edit, expressed in source video frames. Range: 2 to 4. Defaults to 3."),
        field("filler_words", &A::filler_words,
              "Standalone filler words to remove. Defaults to um, umm, uh, erm, and ah."),
        field("rotation", &A::rotation,
              "Optional visual rotation applied before stitching. Use when source orientation metadata is wrong."),
        field("quality", &A::quality, "Render quality: draft or standard. Defaults to draft.")};
  }
};

// The baseline of a review request's "cleanup" action, read by the same rules as
// the cleanup tool's arguments (and also in its positional form).
inline Result<CleanupSpeechArgs> parse_cleanup_speech_args(const Json& json) {
  // Success says only that the JSON has the record's shape: a noise_db of 5 lies outside its range
  // and is still returned as sent, so the caller must leave room for the cleanup's own checks.
  return read_record<CleanupSpeechArgs>(json);
}

}  // namespace zuvo
