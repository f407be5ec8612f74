// Arguments of video_transcribe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "video/transcription_profile.h"

namespace zuvo {

// What an absent `language` means.
inline constexpr std::string_view kDefaultTranscriptionLanguage = "en";

// Request for one transcription. The profile and word_alignment members take their defaults from
// the initializers and are marked schema_default(), whereas language stays optional: the record
// does not fill in kDefaultTranscriptionLanguage, so code that reads it has to treat an empty
// optional as "en".
struct TranscribeArgs {
  TranscriptionProfile profile = TranscriptionProfile::standard;
  bool word_alignment = false;
  // May name a plain audio file as well as a video, according to the field text; the record itself
  // does not look at the extension.
  std::string input_path;
  // Absent or null: "en".
  std::optional<std::string> language;
  std::string output_name;

  static constexpr std::string_view record_name = "TranscribeArgs";
  // The help text for language repeats the default in prose, so it has to change along with
  // kDefaultTranscriptionLanguage.
  static constexpr auto fields() {
    return std::tuple{
        field("profile", &TranscribeArgs::profile,
              "Standard preserves existing transcription. Experimental English-only filler_detection\n"
              "returns primed candidates requiring review; never use those tokens as automatic cuts/captions.")
            .schema_default(),
        field("word_alignment", &TranscribeArgs::word_alignment,
              "Use local DTW word alignment for a reusable caption transcript. Defaults false.")
            .schema_default(),
        field("input_path", &TranscribeArgs::input_path,
              "Workspace-relative video or audio file (M4A, WAV, MP3, FLAC, AAC, OGG)."),
        field("language", &TranscribeArgs::language,
              "Whisper language code, such as en, or auto for detection. Defaults to en."),
        field("output_name", &TranscribeArgs::output_name,
              "New JSON filename written under .marlet/artifacts. Existing files are never overwritten.")};
  }
};

}  // namespace zuvo
