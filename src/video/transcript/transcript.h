// The transcript document: the engine's record of what was said in a media file
// and when, with its exact file form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/acceleration/transcription_acceleration.h"
#include "video/transcript/transcript_word.h"
#include "video/transcription_profile.h"

namespace zuvo {

// How the word times were obtained.
enum class TimingMethod {
  // The document does not say; an absent `timing_method` reads as this.
  legacy_unknown,
  // Starts and ends are Whisper's token times.
  whisper_token_timestamps,
  // Starts are DTW onsets; a word ends where the next starts, the last at the media's end.
  dtw_onsets_next_onset_ends,
};

template <>
struct EnumInfo<TimingMethod> {
  static constexpr std::string_view name = "TimingMethod";
  static constexpr std::array values = {
      EnumValue<TimingMethod>{TimingMethod::legacy_unknown, "legacy_unknown"},
      EnumValue<TimingMethod>{TimingMethod::whisper_token_timestamps, "whisper_token_timestamps"},
      EnumValue<TimingMethod>{TimingMethod::dtw_onsets_next_onset_ends, "dtw_onsets_next_onset_ends"},
  };
};

struct TranscriptResult {
  TimingMethod timing_method = TimingMethod::legacy_unknown;
  // Present only in filler-detection transcripts, which are analysis-only.
  std::optional<FillerDetection> filler_detection;
  std::optional<TranscriptionAcceleration> acceleration;
  // The transcribed media, workspace-relative, as the request gave it.
  std::string input_path;
  // This document's own display path.
  std::string output_path;
  // The Whisper language code of the run ("en", "auto").
  std::string language;
  std::string text;
  Usize word_count;
  // In time order.
  std::vector<TranscriptWord> words;

  static constexpr std::string_view record_name = "TranscriptResult";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("timing_method", &TranscriptResult::timing_method, "").defaulted(),
                      field("filler_detection", &TranscriptResult::filler_detection, "").omitted_when_absent(),
                      field("acceleration", &TranscriptResult::acceleration, ""),
                      field("input_path", &TranscriptResult::input_path, ""),
                      field("output_path", &TranscriptResult::output_path, ""),
                      field("language", &TranscriptResult::language, ""),
                      field("text", &TranscriptResult::text, ""),
                      field("word_count", &TranscriptResult::word_count, ""),
                      field("words", &TranscriptResult::words, "")};
  }
};

// The file form: two-space pretty JSON in declaration order, no final line break.
// Also the first text of the `video_transcribe` result.
std::string transcript_to_pretty_json(const TranscriptResult& transcript);

// Null when absent, else the four keys in byte order.
Json transcription_acceleration_to_value(const std::optional<TranscriptionAcceleration>& acceleration);

}  // namespace zuvo
