/*
 * Turns filler words of a transcript into candidates for a person to review, and reports the state
 * of that analysis as a cleanup check. The language gate decides whether the English analysis can
 * run; its two other answers are already final states. A completed analysis carries its detection,
 * whose candidates become the check's notes.
 */
#include "video/transcription_profile.h"

#include <cstdio>

#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

// Exactly three decimals: 1.230.
std::string three_decimals(double seconds) {
  // `snprintf` never writes past the buffer: a number too long for it is cut short, still
  // null-terminated.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

std::vector<std::string> notes_of(const FillerNotRequested&) { return {}; }

std::vector<std::string> notes_of(const FillerUnsupportedLanguage& unsupported) {
  return {"English filler analysis cannot run for language=" + unsupported.language +
          "; resolve the spoken language or use an appropriate reviewed detection workflow."};
}

// One note per candidate, in word order; a detection without candidates gives none, so the check
// passes.
std::vector<std::string> notes_of(const FillerAnalysisCompleted& completed) {
  std::vector<std::string> notes;
  for (const auto& candidate : completed.detection.candidates) {
    notes.push_back("Filler candidate " + candidate.word_id + " " + candidate.text + " at " +
                    three_decimals(candidate.start_seconds) + "\xE2\x80\x93" + three_decimals(candidate.end_seconds) +
                    "s needs independent acoustic boundary review; analysis=" + completed.transcript_path +
                    ". Do not cut from primed token times.");
  }
  return notes;
}

}  // namespace

std::optional<FillerDetection> build_filler_detection(TranscriptionProfile profile,
                                                      std::span<const TranscriptWord> words) {
  if (profile == TranscriptionProfile::standard) return std::nullopt;
  FillerDetection detection{std::string(kFillerProfileVersion), std::string(kFillerPrimingPrompt),
                            std::string(kFillerDetectionWarning), {}};
  // Every filler counts: no confidence or duration test, nothing merged.
  for (const auto& word : words) {
    // The test reads the key, the candidate keeps the text: "Umm," with the key "umm" matches as
    // u+m... and is listed as "Umm,".
    if (!is_filler_word(word.normalized)) continue;
    detection.candidates.push_back(FillerCandidate{word.id, word.text, word.start_seconds, word.end_seconds,
                                                   word.confidence, FillerCandidateStatus::needs_review});
  }
  // With no filler found this is still a detection, with an empty list, unlike the `nullopt` of
  // the standard profile.
  return detection;
}

OrderedJson filler_detection_to_json(const FillerDetection& detection) { return write_record(detection); }

Json filler_detection_to_value(const FillerDetection& detection) { return Json(write_record(detection)); }

FillerLanguageGate filler_analysis_language_gate(bool fillers_requested, std::string_view language) {
  if (!fillers_requested) return FillerNotRequested{};
  if (language == "en") return FillerEnglishRequested{};
  return FillerUnsupportedLanguage{std::string(language)};
}

CleanupCheck filler_analysis_notes(const FillerAnalysis& analysis) {
  CleanupCheck check;
  check.kind = CleanupCheckKind::filler_candidates_reviewed;
  // Overload resolution picks the notes for the state held, so a new `FillerAnalysis` alternative
  // needs its own `notes_of` to compile.
  check.details = std::visit([](const auto& state) { return notes_of(state); }, analysis);
  check.passed = check.details.empty();
  return check;
}

}  // namespace zuvo
