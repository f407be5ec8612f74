// How one window's class scores become its record and, when a target scores high
// enough, a review suggestion with its evidence text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "video/audio_review/detection_settings.h"
#include "video/audio_review/sound_suggestion.h"
#include "video/audio_tagging/sample_windows.h"
#include "video/audio_tagging/tagging_output.h"

namespace zuvo {

// A window is suggested when any target scores at least this (uncalibrated).
inline constexpr double kSoundSuggestionThreshold = 0.25;

// AudioSet slots of the pinned bundle's label list.
inline constexpr std::size_t kSpeechSlot = 0;
inline constexpr std::size_t kCoughSlot = 47;
inline constexpr std::size_t kThroatClearSlot = 48;
// Breathing and its neighbours; a breath scores the largest of them.
inline constexpr std::array<std::size_t, 3> kBreathSlots = {41, 44, 26};

using SoundTarget = std::pair<SoundClass, double>;

struct SoundWindow {
  // One per tagged class, in tagged-class order.
  std::vector<SoundTarget> targets;
  double start_seconds = 0;
  double end_seconds = 0;
  double speech_score = 0;
  bool suggested = false;
};

// The classes the program scores: `review_sounds` in order without "filler".
std::vector<SoundClass> tagged_sound_classes(std::span<const SoundClass> review_sounds);

// The class's score, none for "filler", which is never tagged.
std::optional<double> sound_class_score(const ClassScores& scores, SoundClass sound);

// The window's record; its end is capped by the analysis duration, never moved by the padding.
SoundWindow score_sound_window(const ClassScores& scores, std::span<const SoundClass> tagged, SampleWindow window,
                               double analysis_duration_seconds);

// "[(Breath, 0.41), (Cough, 0.003)]".
std::string sound_targets_text(std::span<const SoundTarget> targets);

// The window as the analysis report lists it: {start_seconds, end_seconds, speech_score,
// targets: [[class, score]...], disposition: "needs_human_review" when suggested else "retain"}.
Json sound_window_to_value(const SoundWindow& window);

// The suggestion of a suggested window, none otherwise.
std::optional<SoundSuggestion> sound_window_suggestion(const SoundWindow& window);

}  // namespace zuvo
