// Arguments of video_correct_transcript and video_export_subtitles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/subtitles/subtitle_writer.h"

namespace zuvo {

// One word replaced in place: one word in, one word out, times untouched.
struct WordCorrection {
  std::string word_id;
  // Compared byte for byte with the word's current text.
  std::string expected_text;
  // Trimmed before use; untrimmed in the correction audit.
  std::string replacement;

  static constexpr std::string_view record_name = "WordCorrection";
  // Also [word_id, expected_text, replacement].
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("word_id", &WordCorrection::word_id, ""),
        field("expected_text", &WordCorrection::expected_text,
              "Fail if the word has changed since review; prevents accidental occurrence replacement."),
        field("replacement", &WordCorrection::replacement,
              "One non-empty word. Phrase retiming is deliberately not implicit.")};
  }
};

struct CorrectTranscriptArgs {
  std::string transcript_path;
  // In the order given; the operation refuses an empty list.
  std::vector<WordCorrection> corrections;
  std::string output_name;

  static constexpr std::string_view record_name = "CorrectTranscriptArgs";
  static constexpr auto fields() {
    return std::tuple{field("transcript_path", &CorrectTranscriptArgs::transcript_path, ""),
                      field("corrections", &CorrectTranscriptArgs::corrections, ""),
                      field("output_name", &CorrectTranscriptArgs::output_name, "")};
  }
};

struct ExportSubtitlesArgs {
  std::string transcript_path;
  SubtitleFormat format = SubtitleFormat::srt;
  // Absent or null: 1. The range 1..12 is the grouping's check.
  std::optional<Usize> words_per_cue;
  // Also the name of the copy beside the source video.
  std::string output_name;
  // Absent or null: true.
  std::optional<bool> export_beside_source;

  static constexpr std::string_view record_name = "ExportSubtitlesArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("transcript_path", &ExportSubtitlesArgs::transcript_path, ""),
        field("format", &ExportSubtitlesArgs::format, ""),
        field("words_per_cue", &ExportSubtitlesArgs::words_per_cue,
              "1..12 words per cue; default 1. Sentence/gap boundaries also split cues."),
        field("output_name", &ExportSubtitlesArgs::output_name, ""),
        field("export_beside_source", &ExportSubtitlesArgs::export_beside_source,
              "Defaults true. False keeps only the canonical artifact.")};
  }
};

}  // namespace zuvo
