// The tagging step of the sound analysis: every 2-second window of the speech samples
// handed to the sound-tagging program in turn, its scores turned into window records
// and review suggestions.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/audio_review/detection_settings.h"
#include "video/audio_review/sound_suggestion.h"
#include "video/audio_tagging/pinned_bundle.h"
#include "video/audio_tagging/sound_windows.h"
#include "video/audio_tagging/tagging_bundle.h"

namespace zuvo {

struct EngineContext;

// A stuck run of one window ends the analysis.
inline constexpr std::chrono::milliseconds kTaggingWindowTimeout{30000};
inline constexpr std::string_view kTaggingWindowFileName = "window.wav";

struct SoundTagging {
  TaggingModelRecord model;
  std::vector<SoundWindow> windows;
  std::vector<SoundSuggestion> suggestions;
};

// The bundle identity and the per-window bound; only tests change them.
struct TaggingChecks {
  BundleDigests expected = kPinnedBundleDigests;
  std::chrono::milliseconds window_timeout = kTaggingWindowTimeout;
};

// The program's command line for one window file.
platform::ChildCommand tagging_window_command(const TaggingBundle& bundle, const std::filesystem::path& window_file);

// "Zuvo local sound model: window {position + 1}/{count} (CPU)"; written for positions 0, 10, 20...
std::string tagging_progress_line(std::size_t position, std::size_t window_count);

// Checks the bundle, then runs the program once per window, one after another. Any failure
// ends the step with that error and discards the windows done. `tagged` are the classes to
// score (tagged_sound_classes). Copies its arguments into the task it returns: make the
// task first, then await it.
Task<Result<SoundTagging>> tag_sound_windows(const EngineContext& context, std::vector<std::int16_t> samples,
                                             double analysis_duration_seconds, std::vector<SoundClass> tagged,
                                             std::filesystem::path tagging_dir, TaggingChecks checks = {});

}  // namespace zuvo
