// The tone-word code shared by the whisper-cli stand-in and the tone-speech
// fixtures: every token of the vocabulary is spoken as a pure tone of its own,
// 125 Hz times (entry + 4), so each repeats exactly every 128 samples at 16 kHz
// and no two share a Goertzel bin over a window of whole 128-sample periods.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zuvo::standins {

inline constexpr int kToneSampleRate = 16000;
inline constexpr double kToneStepHz = 125;
inline constexpr std::size_t kTonePeriodSamples = 128;
inline constexpr std::size_t kFirstToneStep = 4;

// Tokens as the stand-in writes them (with a leading space); trailing punctuation
// becomes a token of its own.
inline constexpr std::array<std::string_view, 41> kToneWords = {
    "Hello,", "today.", "um",    "uh",    "ah",     "erm",       "we",      "cut",    "the",   "video.",
    "Thanks", "for",    "watching", "everyone.", "keep", "this", "part",    "and",    "remove", "that",
    "one",    "two",    "three", "four",  "five",   "six",       "seven",   "eight",  "nine",  "ten",
    "Okay,",  "so",     "welcome", "back", "to",    "our",       "show.",   "I",      "think", "well,",
    "should"};

inline constexpr std::array<std::string_view, 4> kToneFillers = {"um", "uh", "ah", "erm"};

constexpr double tone_frequency(std::size_t entry) { return kToneStepHz * static_cast<double>(entry + kFirstToneStep); }

constexpr std::optional<std::size_t> tone_entry(std::string_view word) {
  for (std::size_t i = 0; i < kToneWords.size(); ++i) {
    if (kToneWords[i] == word) return i;
  }
  return std::nullopt;
}

constexpr bool is_tone_filler(std::string_view word) {
  for (const auto filler : kToneFillers) {
    if (filler == word) return true;
  }
  return false;
}

}  // namespace zuvo::standins
