/*
 * Turns the class scores of one window into a record, and that record into report JSON and, if a
 * target reached the threshold, a review suggestion. The classes to score are filtered first,
 * score_sound_window builds the record from them, and the two output functions read only that
 * record. Times come from the unpadded sample range, so padding does not lengthen a suggestion.
 */
#include "video/audio_tagging/sound_windows.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/inhale_detection/pcm_wav.h"

namespace zuvo {
namespace {

// Names for the evidence text only; the report JSON uses enum_word instead. The filler case falls
// through to the final return, so the function has a value on each path.
std::string_view evidence_class_name(SoundClass sound) {
  switch (sound) {
    case SoundClass::breath:
      return "Breath";
    case SoundClass::cough:
      return "Cough";
    case SoundClass::throat_clear:
      return "ThroatClear";
    case SoundClass::filler:
      break;
  }
  return "Filler";
}

// The speech score with exactly four decimals ("0.0120").
std::string speech_score_text(double score) {
  // Large enough for any finite double in this format: at most 309 integer digits, a sign, a point
  // and four decimals, or 315 characters. The result of to_chars is therefore not checked for
  // overflow.
  std::array<char, 400> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), score, std::chars_format::fixed, 4);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace

// An empty result makes find_sounds skip the tagging program altogether.
std::vector<SoundClass> tagged_sound_classes(std::span<const SoundClass> review_sounds) {
  std::vector<SoundClass> tagged;
  for (const SoundClass sound : review_sounds) {
    if (sound != SoundClass::filler) tagged.push_back(sound);
  }
  return tagged;
}

std::optional<double> sound_class_score(const ClassScores& scores, SoundClass sound) {
  switch (sound) {
    case SoundClass::breath: {
      // Seeded with the first slot so that the maximum starts from a real score. Slot scores of
      // 0.10, 0.30 and 0.05 give 0.30.
      double best = scores[kBreathSlots[0]];
      for (const std::size_t slot : kBreathSlots) best = std::max(best, scores[slot]);
      return best;
    }
    case SoundClass::cough:
      return scores[kCoughSlot];
    case SoundClass::throat_clear:
      return scores[kThroatClearSlot];
    case SoundClass::filler:
      break;
  }
  return std::nullopt;
}

SoundWindow score_sound_window(const ClassScores& scores, std::span<const SoundClass> tagged, SampleWindow window,
                               double analysis_duration_seconds) {
  SoundWindow out;
  for (const SoundClass sound : tagged) {
    const auto score = sound_class_score(scores, sound);
    if (!score) continue;
    out.targets.emplace_back(sound, *score);
    // The threshold is inclusive and one target is enough: breath at 0.25 with cough at 0.02
    // suggests the window. Both scores are kept as targets.
    if (*score >= kSoundSuggestionThreshold) out.suggested = true;
  }
  const double rate = kSpeechSampleRate;
  out.start_seconds = static_cast<double>(window.first_sample) / rate;
  // The probed clip can be shorter than the decoded audio. A window ending at sample 40000 is 2.5
  // s, but with an analysis duration of 2.45 s it ends at 2.45.
  out.end_seconds = std::min(static_cast<double>(window.end_sample) / rate, analysis_duration_seconds);
  out.speech_score = scores[kSpeechSlot];
  return out;
}

std::string sound_targets_text(std::span<const SoundTarget> targets) {
  std::string text = "[";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) text += ", ";
    text += "(";
    text += evidence_class_name(targets[i].first);
    text += ", " + shortest_decimal_with_exponent(targets[i].second) + ")";
  }
  return text + "]";
}

// The evidence lists each scored target, including those below the threshold, so a reviewer can
// compare the competing classes.
std::optional<SoundSuggestion> sound_window_suggestion(const SoundWindow& window) {
  if (!window.suggested) return std::nullopt;
  return SoundSuggestion{
      .evidence = "Local AudioSet targets " + sound_targets_text(window.targets) +
                  "; speech=" + speech_score_text(window.speech_score) +
                  ". Clip-level hypothesis, not exact sound boundaries. Human review required.",
      .start_seconds = window.start_seconds,
      .end_seconds = window.end_seconds,
  };
}

// Windows without a suggestion are recorded as well, marked `retain`, so the report shows what was
// scored and not just what was flagged.
Json sound_window_to_value(const SoundWindow& window) {
  Json targets = Json::array();
  for (const auto& [sound, score] : window.targets) {
    targets.push_back(Json::array({std::string(enum_word(sound)), finite_or_null(score)}));
  }
  return Json{{"disposition", window.suggested ? "needs_human_review" : "retain"},
              {"end_seconds", finite_or_null(window.end_seconds)},
              {"speech_score", finite_or_null(window.speech_score)},
              {"start_seconds", finite_or_null(window.start_seconds)},
              {"targets", std::move(targets)}};
}

}  // namespace zuvo
