// The speech cleanup's request resolved: defaults filled in and every range
// checked in the order the tool promises, before any file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/cleanup_speech_args.h"
#include "video/media/media_info.h"

namespace zuvo {

inline constexpr double kDefaultCleanupNoiseDb = -35;
inline constexpr double kDefaultMinimumSilenceSeconds = 0.8;
inline constexpr double kDefaultRetainedSilenceSeconds = 0.3;
inline constexpr std::uint8_t kDefaultCrossfadeFrames = 3;
inline constexpr double kShortSilenceSeconds = 0.05;

struct CleanupSettings {
  // Trimmed; the reports record this, not the raw argument.
  std::string edit_prompt;
  double noise_db = kDefaultCleanupNoiseDb;
  double minimum_silence_seconds = kDefaultMinimumSilenceSeconds;
  double retained_silence_seconds = kDefaultRetainedSilenceSeconds;
  std::uint8_t crossfade_frames = kDefaultCrossfadeFrames;
  // crossfade_frames over the input's frame rate.
  double crossfade_seconds = 0;
  std::set<std::string> filler_keys;
  // "mp4" or "mov".
  std::string output_extension;
  std::string stem;
  std::string language;
  bool defer_uncertain_fillers = false;
  MediaInfo input;
};

// The word keys of the filler list (the five defaults when absent), byte-ordered, once each.
Result<std::set<std::string>> check_filler_words(const std::optional<std::vector<std::string>>& filler_words);

// The request's language, or "en".
std::string default_cleanup_language(const std::optional<std::string>& language);

// The checks that need no file: prompt, numbers, output name and filler words.
Result<CleanupSettings> check_cleanup_request(const CleanupSpeechArgs& args, bool defer_uncertain_fillers);

// The output name's file stem, which names the cleanup's other artifacts.
Result<std::string> cleanup_output_stem(std::string_view output_name);

}  // namespace zuvo
