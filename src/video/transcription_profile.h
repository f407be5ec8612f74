// The filler-detection profile: a primed, English-only transcription whose
// filler words become candidates for a person to review, and the state of that
// analysis inside a speech cleanup.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/record.h"
#include "video/cleanup_workflow/cleanup_check.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

enum class TranscriptionProfile { standard, filler_detection };

template <>
struct EnumInfo<TranscriptionProfile> {
  static constexpr std::string_view name = "TranscriptionProfile";
  static constexpr std::array values = {
      EnumValue<TranscriptionProfile>{TranscriptionProfile::standard, "standard"},
      EnumValue<TranscriptionProfile>{TranscriptionProfile::filler_detection, "filler_detection"},
  };
};

inline constexpr std::string_view kFillerProfileVersion = "filler_detection_v1";
// Given to whisper-cli so that it writes fillers out (54 bytes).
inline constexpr std::string_view kFillerPrimingPrompt = "Um, well, uh, I mean, erm, you know, ah, let me think.";
inline constexpr std::string_view kFillerDetectionWarning =
    "Priming can invent fillers. Candidates require independent audio/boundary review; zero candidates does not "
    "prove filler-free audio. Token times are not safe cut boundaries. Do not use this transcript for captions or "
    "automatic cleanup.";

// The only status a candidate has: the engine never decides one itself.
enum class FillerCandidateStatus { needs_review };

template <>
struct EnumInfo<FillerCandidateStatus> {
  static constexpr std::string_view name = "FillerCandidateStatus";
  static constexpr std::array values = {
      EnumValue<FillerCandidateStatus>{FillerCandidateStatus::needs_review, "needs_review"},
  };
};

struct FillerCandidate {
  std::string word_id;
  std::string text;
  double start_seconds = 0;
  double end_seconds = 0;
  std::optional<double> confidence;
  FillerCandidateStatus status = FillerCandidateStatus::needs_review;

  static constexpr std::string_view record_name = "FillerCandidate";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("word_id", &FillerCandidate::word_id, ""),
                      field("text", &FillerCandidate::text, ""),
                      field("start_seconds", &FillerCandidate::start_seconds, ""),
                      field("end_seconds", &FillerCandidate::end_seconds, ""),
                      field("confidence", &FillerCandidate::confidence, ""),
                      field("status", &FillerCandidate::status, "")};
  }

  bool operator==(const FillerCandidate&) const = default;
};

// The block a filler-detection transcript carries; it makes the transcript analysis-only.
struct FillerDetection {
  std::string profile_version;
  std::string prompt;
  std::string warning;
  std::vector<FillerCandidate> candidates;

  static constexpr std::string_view record_name = "FillerDetection";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("profile_version", &FillerDetection::profile_version, ""),
                      field("prompt", &FillerDetection::prompt, ""),
                      field("warning", &FillerDetection::warning, ""),
                      field("candidates", &FillerDetection::candidates, "")};
  }

  bool operator==(const FillerDetection&) const = default;
};

// The written states of the English filler analysis inside a speech cleanup.
struct FillerNotRequested {
  bool operator==(const FillerNotRequested&) const = default;
};
struct FillerUnsupportedLanguage {
  std::string language;
  bool operator==(const FillerUnsupportedLanguage&) const = default;
};
struct FillerAnalysisCompleted {
  // The filler-analysis transcript's output_path.
  std::string transcript_path;
  FillerDetection detection;
  bool operator==(const FillerAnalysisCompleted&) const = default;
};
using FillerAnalysis = std::variant<FillerNotRequested, FillerUnsupportedLanguage, FillerAnalysisCompleted>;

// The transient state between the language decision and the end of the primed
// run. It is never written, so it is no FillerAnalysis.
struct FillerEnglishRequested {
  bool operator==(const FillerEnglishRequested&) const = default;
};
using FillerLanguageGate = std::variant<FillerNotRequested, FillerEnglishRequested, FillerUnsupportedLanguage>;

// None for "standard"; for "filler_detection" one candidate per word whose key is a filler word.
std::optional<FillerDetection> build_filler_detection(TranscriptionProfile profile,
                                                      std::span<const TranscriptWord> words);

// Declaration order, for pretty-printed records.
OrderedJson filler_detection_to_json(const FillerDetection& detection);
// A generic value: keys in byte order.
Json filler_detection_to_value(const FillerDetection& detection);

// English only for exactly "en"; "EN", "en-US" and "auto" are unsupported languages.
FillerLanguageGate filler_analysis_language_gate(bool fillers_requested, std::string_view language);

// The "filler_candidates_reviewed" check: one note per reason a person must look,
// passed exactly when there is none.
CleanupCheck filler_analysis_notes(const FillerAnalysis& analysis);

}  // namespace zuvo
