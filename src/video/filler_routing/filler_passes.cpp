/*
 * Finds filler words in a source by transcribing it twice, once ordinarily and once primed for
 * fillers, and turns them into suggestions for a human to review. Primed fillers are routed
 * against the ordinary words and the samples, which yields events, suggestions, candidate words
 * and, if asked for, automatic ranges. The filler rescan then offers further words, and those not
 * covered by a known suggestion join the same findings. The steps run one after another, since
 * each needs the transcripts before it, and the first failure ends the run. The model record notes
 * which transcripts and model bytes the findings rest on.
 */
#include "video/filler_routing/filler_passes.h"

#include <cmath>
#include <cstdio>

#include "video/engine/engine_context.h"
#include "video/filler_rescan/filler_rescan.h"
#include "video/filler_routing/filler_route.h"
#include "video/transcript/whisper_transcription.h"
#include "video/transcript/word_keys.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

bool review_eligible_filler(const TranscriptWord& word, double analysis_duration) {
  // The end must lie strictly after the start, so a zero-length word is never suggested.
  // route_primed_fillers reads the word's confidence only after this check has passed.
  return std::isfinite(word.start_seconds) && word.start_seconds >= 0 && std::isfinite(word.end_seconds) &&
         word.start_seconds < word.end_seconds && word.end_seconds <= analysis_duration &&
         confidence_at_least(word.confidence, kFillerReviewFloor);
}

// The island when it stands apart from other speech, else the word itself.
ClipRange suggested_filler_range(const TranscriptWord& word, const FillerRouting& routing) {
  if (routing.acoustic_range && routing.boundary_separated) return *routing.acoustic_range;
  return {word.start_seconds, word.end_seconds};
}

Task<Result<TranscriptResult>> whole_source_pass(const EngineContext& context, const std::string& input_path,
                                                 std::string output_name, TranscriptionProfile profile) {
  // The two whole-source passes differ only in output name and profile; both ask for English.
  TranscriptionRequest request{input_path, "en", std::move(output_name), false, profile};
  return transcribe_with_whisper(context, request);
}

Task<Result<FillerPasses>> filler_passes_run(EngineContext context, std::string input_path, std::string stem,
                                             std::shared_ptr<const std::vector<std::int16_t>> samples,
                                             double analysis_duration_seconds, bool automatic,
                                             std::vector<SoundSuggestion> suggestions) {
  auto ordinary_run =
      whole_source_pass(context, input_path, stem + "-ordinary.json", TranscriptionProfile::standard);
  auto ordinary_done = co_await std::move(ordinary_run);
  const TranscriptResult ordinary = ZUVO_CO_TRY(std::move(ordinary_done));
  // The primed pass is created only after the ordinary one has succeeded, so the two never run
  // side by side.
  auto primed_run =
      whole_source_pass(context, input_path, stem + "-fillers.json", TranscriptionProfile::filler_detection);
  auto primed_done = co_await std::move(primed_run);
  const TranscriptResult primed = ZUVO_CO_TRY(std::move(primed_done));
  const auto model_file = ZUVO_CO_TRY(check_whisper_model(context));
  // Hashes the model file itself, so the record names its exact bytes rather than a path whose
  // content may change.
  const std::string model_sha256 = ZUVO_CO_TRY(sha256_file(model_file));

  FillerPasses passes;
  passes.model = filler_model_record(model_sha256, primed, ordinary);
  passes.findings =
      route_primed_fillers(primed.words, ordinary.words, *samples, analysis_duration_seconds, automatic);

  // The rescan gets every word of both passes, not just the routed fillers, and does its own
  // filtering.
  auto rescanning = run_filler_rescan(context, samples, stem, primed.words, ordinary.words);
  auto rescanned = co_await std::move(rescanning);
  FillerRescan rescan = ZUVO_CO_TRY(std::move(rescanned));
  // filler_model_record leaves this key out; it can be filled only now that the rescan has
  // finished.
  passes.model["rescan"] = std::move(rescan.report);

  // `suggestions` arrives with the caller's own and now gains the primed ones, so a rescan word is
  // checked against both. The findings keep only what this run produced, and the caller's entries
  // are not copied into them.
  suggestions.insert(suggestions.end(), passes.findings.suggestions.begin(), passes.findings.suggestions.end());
  auto admitted = admit_rescan_fillers(rescan.added, ordinary.words, *samples, std::move(suggestions));
  auto& findings = passes.findings;
  // Rescan results go after the primed ones, so the combined lists are not in time order.
  findings.events.insert(findings.events.end(), admitted.events.begin(), admitted.events.end());
  findings.suggestions.insert(findings.suggestions.end(), admitted.suggestions.begin(), admitted.suggestions.end());
  findings.candidate_words.insert(findings.candidate_words.end(), admitted.candidate_words.begin(),
                                  admitted.candidate_words.end());
  passes.ordinary_words = ordinary.words;
  co_return passes;
}

}  // namespace

Json filler_model_record(std::string_view model_sha256, const TranscriptResult& primed,
                         const TranscriptResult& ordinary) {
  // The fixed fields tell a reader of the record how far to trust the scores: they are
  // uncalibrated, and no threshold for automatic removal exists.
  return Json{{"acceleration", transcription_acceleration_to_value(primed.acceleration)},
              {"automatic_removal_threshold", nullptr},
              {"calibrated", false},
              {"model_sha256", model_sha256},
              {"ordinary", ordinary.output_path},
              {"primed", primed.output_path},
              {"review_floor", kFillerReviewFloor},
              {"routing_mode", "shadow"},
              {"routing_version", 1},
              {"score_meaning", "raw Whisper token confidence, not removal correctness"},
              {"timing", "coarse_nomination_only; acoustic boundaries required for cuts"}};
}

std::string filler_suggestion_evidence(double confidence, std::string_view text) {
  char score[64];
  // One decimal of a percentage: a confidence of 0.873 reads "87.3".
  std::snprintf(score, sizeof score, "%.1f", confidence * 100);
  return "Whisper token score " + std::string(score) + "% for " + std::string(text) +
         "; uncalibrated, not removal certainty. Identity and acoustic boundaries require review.";
}

FillerFindings route_primed_fillers(std::span<const TranscriptWord> primed_words,
                                    std::span<const TranscriptWord> ordinary_words,
                                    std::span<const std::int16_t> samples, double analysis_duration_seconds,
                                    bool automatic) {
  FillerFindings findings;
  for (const auto& word : primed_words) {
    // Other words leave no trace, but each filler gets an event below, even one that is not
    // suggested.
    if (!is_filler_word(word.normalized)) continue;
    const bool eligible = review_eligible_filler(word, analysis_duration_seconds);
    const FillerRouting routing = filler_route_reason(word, ordinary_words, samples);
    // This choice rests on the route and the acoustic range, not on `eligible`. The range taken is
    // always the acoustic one, because a word's own times are too coarse to cut at.
    if (automatic && routing.route == kRouteShadowAuto && routing.acoustic_range) {
      findings.automatic_ranges.push_back(*routing.acoustic_range);
    }
    if (eligible) {
      // Suggestion and candidate word are added together, so both lists stay the same length and
      // in the same order.
      const ClipRange range = suggested_filler_range(word, routing);
      findings.suggestions.push_back(
          {filler_suggestion_evidence(*word.confidence, word.text), range.start_seconds, range.end_seconds});
      findings.candidate_words.push_back(word);
    }
    // The removal flag is false even for a word whose range was collected above; automatic ranges
    // are passed on only through `automatic_ranges`.
    findings.events.push_back(Json{{"automatic_removal_eligible", false},
                                   {"disposition", eligible ? "needs_human_review" : "retain"},
                                   {"reason", eligible ? kEligibleFillerReason : kRetainedFillerReason},
                                   {"routing", filler_routing_to_value(routing)},
                                   {"word", transcript_word_to_value(word)}});
  }
  return findings;
}

// Works on its own copy of `existing`, which grows with each admitted word. It fills no automatic
// ranges, so whatever the rescan adds can only be reviewed.
FillerFindings admit_rescan_fillers(std::span<const TranscriptWord> added_words,
                                    std::span<const TranscriptWord> ordinary_words,
                                    std::span<const std::int16_t> samples, std::vector<SoundSuggestion> existing) {
  FillerFindings findings;
  for (const auto& word : added_words) {
    const FillerRouting routing = filler_route_reason(word, ordinary_words, samples);
    const ClipRange range = suggested_filler_range(word, routing);
    const bool covered = std::any_of(existing.begin(), existing.end(), [&](const SoundSuggestion& suggestion) {
      // Touching counts as covered: a range of 3.4-3.6 s is covered by a suggestion at 3.0-3.4 s.
      // The test uses the range that would be suggested, which may be the acoustic one instead of
      // the word's times.
      return range.start_seconds <= suggestion.end_seconds && range.end_seconds >= suggestion.start_seconds;
    });
    if (!covered) {
      SoundSuggestion suggestion{"Additional local Whisper filler " + word.text +
                                     "; corroborated context nomination, not removal authority. Investigate "
                                     "identity and boundaries.",
                                 range.start_seconds, range.end_seconds};
      // Without this, a later word over the same stretch would be suggested a second time.
      existing.push_back(suggestion);
      findings.suggestions.push_back(std::move(suggestion));
      findings.candidate_words.push_back(word);
    }
    // A covered word is recorded too, with `admitted` false, so the events account for every word
    // the rescan added.
    findings.events.push_back(Json{{"admitted", !covered},
                                   {"automatic_removal_eligible", false},
                                   {"disposition", covered ? "covered_by_existing_region" : "needs_human_review"},
                                   {"origin", "rescan_review_only"},
                                   {"routing", filler_routing_to_value(routing)},
                                   {"word", transcript_word_to_value(word)}});
  }
  return findings;
}

// Hands everything over by value, so the task owns its arguments. The samples are shared rather
// than copied, and the rescan uses the same buffer.
Task<Result<FillerPasses>> run_filler_passes(const EngineContext& context, std::string input_path, std::string stem,
                                             std::shared_ptr<const std::vector<std::int16_t>> samples,
                                             double analysis_duration_seconds, bool automatic,
                                             std::vector<SoundSuggestion> suggestions) {
  return filler_passes_run(context, std::move(input_path), std::move(stem), std::move(samples),
                           analysis_duration_seconds, automatic, std::move(suggestions));
}

}  // namespace zuvo
