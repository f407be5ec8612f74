// The filler half of the sound analysis: an ordinary and a filler-primed transcription of
// the whole source, every primed filler routed with acoustic evidence, the rescan's
// additions admitted for review, and the filler model record that describes it all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/sound_suggestion.h"
#include "video/transcript/transcript.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kEligibleFillerReason = "plausible Whisper filler; requires human identity/boundary review";
inline constexpr std::string_view kRetainedFillerReason =
    "weak/missing/invalid confidence or invalid source interval; retained";

struct FillerFindings {
  std::vector<Json> events;
  // Only the suggestions made here, in order.
  std::vector<SoundSuggestion> suggestions;
  std::vector<TranscriptWord> candidate_words;
  std::vector<ClipRange> automatic_ranges;
};

struct FillerPasses {
  // The filler model record, with its `rescan` report.
  Json model;
  FillerFindings findings;
  // The ordinary pass, for the automatic boundary proof.
  std::vector<TranscriptWord> ordinary_words;
};

// The fixed record around the model digest and the two transcripts; the rescan adds `rescan`.
Json filler_model_record(std::string_view model_sha256, const TranscriptResult& primed,
                         const TranscriptResult& ordinary);

// "Whisper token score 81.2% for um; ..." with the confidence × 100 to one decimal.
std::string filler_suggestion_evidence(double confidence, std::string_view text);

// Every filler word of the primed pass, in order, routed into events, suggestions and
// (in automatic mode) candidate ranges.
FillerFindings route_primed_fillers(std::span<const TranscriptWord> primed_words,
                                    std::span<const TranscriptWord> ordinary_words,
                                    std::span<const std::int16_t> samples, double analysis_duration_seconds,
                                    bool automatic);

// The rescan's added words: admitted as review suggestions unless a suggestion in
// `existing` or an earlier admission covers them (touching counts). Never automatic.
FillerFindings admit_rescan_fillers(std::span<const TranscriptWord> added_words,
                                    std::span<const TranscriptWord> ordinary_words,
                                    std::span<const std::int16_t> samples, std::vector<SoundSuggestion> existing);

// Copies its arguments into the task: make it, then await it.
Task<Result<FillerPasses>> run_filler_passes(const EngineContext& context, std::string input_path, std::string stem,
                                             std::shared_ptr<const std::vector<std::int16_t>> samples,
                                             double analysis_duration_seconds, bool automatic,
                                             std::vector<SoundSuggestion> suggestions);

}  // namespace zuvo
