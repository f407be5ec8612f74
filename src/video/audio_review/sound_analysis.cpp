/*
 * Runs one local sound review from request to JSON report. The policy, clip and decoded audio are
 * checked first; tagging and the filler passes then add suggestions to one list, which is merged
 * into regions for review. In automatic mode, candidate ranges are tried as cuts before that
 * merge, and the accepted ones leave the list. The source is hashed before decoding and again
 * before the review document is made, so times are not paired with a changed file. Review and
 * presentation files are written only when regions remain, and the report embeds the same result
 * object that the caller receives.
 */
#include "video/audio_review/sound_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "video/args/review_args.h"
#include "video/audio_review/automatic_selection.h"
#include "video/audio_review/presentation_rows.h"
#include "video/audio_review/review_audio_events.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_loader.h"
#include "video/audio_review/review_regions.h"
#include "video/audio_review/review_triage.h"
#include "video/audio_review/sound_policy_check.h"
#include "video/audio_tagging/sound_windows.h"
#include "video/engine/engine_context.h"
#include "video/filler_routing/automatic_boundaries.h"
#include "video/filler_routing/filler_passes.h"
#include "video/filler_routing/filler_route.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/media/stream_ends.h"
#include "video/transcript/speech_audio.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {


constexpr std::string_view kReviewOnlyWarning =
    "Experimental review-only selection; no calibrated quality/recall guarantee. No candidates does not mean clean "
    "audio.";
constexpr std::string_view kAutomaticWarning =
    "Experimental automatic filler cleanup; successful cuts passed acoustic separation and lexical checks, not "
    "calibrated perceptual quality. Unresolved sounds remain in review.";
constexpr std::string_view kShadowRoutingMode = "shadow; would-auto candidates still require human approval";
constexpr std::string_view kAutomaticRoutingMode = "experimental_validated_cleanup";
constexpr std::string_view kUnavailableReason =
    "MARLET_AUDIO_TAGGING_DIR is not configured; these classes were NOT analysed and must not be described as "
    "clean. Tell the user once, plainly: \"I didn't check for breaths or coughs; that needs an optional add-on.\"";
constexpr std::string_view kOpenAnalysisNext =
    "Call open_analysis to retrieve the host-model evidence package, NOT to open a page. Codex/Claude must "
    "investigate before agent_decide; only unresolved judgments go to the user.";
constexpr std::string_view kRetainedLongReason =
    "Merged tag exceeds two-second automatic suggestion limit; retained without arbitrary cropping. Not a cut "
    "instruction.";

// What the tagging and the filler passes found, before the regions are made.
struct SoundFindings {
  // Stays null in the report when no tagging ran, either because no bundle folder is configured or
  // because fillers were the only class requested.
  Json tagging_model = nullptr;
  Json windows = Json::array();
  // Null unless fillers were requested, independent of whether tagging ran.
  Json filler_model = nullptr;
  std::vector<Json> filler_events;
  // Tagging suggestions come first and filler suggestions are appended. Automatic selection later
  // removes the ranges it accepted, before the rest is merged.
  std::vector<SoundSuggestion> suggestions;
  std::vector<TranscriptWord> candidate_words;
  // Candidates for cutting, not decisions: a range counts as removed only once automatic selection
  // has accepted it.
  std::vector<ClipRange> automatic_ranges;
  // Needed only in automatic mode, where each boundary validation gets a copy of these words.
  std::vector<TranscriptWord> ordinary_words;
};

// The review document, its presentation and the hand-off for the host.
struct WrittenReview {
  std::string review_path;
  std::string presentation_path;
  std::vector<Event> events;
};

// Joined with forward slashes as text, not through a filesystem path. write_sound_review relies on
// this naming the document that the propose step has just written under the same name.
std::string artifact_display_path(const std::string& name) {
  return std::string(kArtifactsFolderParent) + "/" + std::string(kArtifactsFolderName) + "/" + name;
}

// Reads `routing.acoustic_range` from a filler event. A missing key or wrong type at any level
// gives none, so an event that was never routed to a range simply counts as not removed.
std::optional<ClipRange> routed_acoustic_range(const Json& event) {
  const auto routing = event.find("routing");
  if (routing == event.end() || !routing->is_object()) return std::nullopt;
  const auto range = routing->find("acoustic_range");
  if (range == routing->end() || !range->is_object()) return std::nullopt;
  const auto start = range->find("start_seconds");
  const auto end = range->find("end_seconds");
  if (start == range->end() || end == range->end() || !start->is_number() || !end->is_number()) return std::nullopt;
  return ClipRange{start->get<double>(), end->get<double>()};
}

// Matches on exact equality of both ends, without tolerance, so ranges must reach this point
// unrounded. With 1.20 to 1.50 accepted, an event at 1.20 to 1.50 is marked and one at 1.20 to
// 1.45 is not. With nothing accepted, as in review-only mode, each event still gets both flags,
// set to false.
void mark_automatic_removals(std::vector<Json>& events, std::span<const ClipRange> accepted) {
  for (auto& event : events) {
    const auto range = routed_acoustic_range(event);
    const bool removed = range && std::ranges::any_of(accepted, [&](const ClipRange& taken) {
                           return taken.start_seconds == range->start_seconds &&
                                  taken.end_seconds == range->end_seconds;
                         });
    event["automatic_removal_eligible"] = removed;
    event["automatically_removed"] = removed;
  }
}

Json retained_region_value(const Candidate& candidate) {
  return Json{{"end_seconds", finite_or_null(candidate.end_seconds)},
              {"evidence", candidate.evidence},
              {"start_seconds", finite_or_null(candidate.start_seconds)}};
}

// Holds `context` and `request` by reference across its awaits, so the caller must keep both alive
// until the task ends; sound_analysis_run does so by awaiting it in place.
Task<Result<SoundFindings>> find_sounds(const EngineContext& context, const SoundAnalysisRequest& request,
                                        std::string stem, std::shared_ptr<const std::vector<std::int16_t>> samples,
                                        double duration, TaggingChecks checks) {
  SoundFindings found;
  const auto& sounds = request.policy.review_sounds;
  const std::vector<SoundClass> tagged = tagged_sound_classes(sounds);
  // Without a bundle folder this step is skipped silently. A request for breath and filler then
  // still gets its filler passes, and the caller reports breath as unavailable.
  if (context.audio_tagging_dir && !tagged.empty()) {
    // Tagging takes its own copy of the samples, while the filler passes below share the pointer.
    auto tagging = tag_sound_windows(context, *samples, duration, tagged, *context.audio_tagging_dir, checks);
    auto tagged_windows = co_await std::move(tagging);
    SoundTagging tagging_found = ZUVO_CO_TRY(std::move(tagged_windows));
    found.tagging_model = tagging_model_to_json(tagging_found.model);
    for (const auto& window : tagging_found.windows) found.windows.push_back(sound_window_to_value(window));
    found.suggestions = std::move(tagging_found.suggestions);
  }
  // Must follow tagging, because the filler passes take the tagging suggestions gathered so far as
  // input.
  if (std::ranges::find(sounds, SoundClass::filler) != sounds.end()) {
    auto passing = run_filler_passes(context, request.input_path, stem, samples, duration, request.automatic,
                                     found.suggestions);
    auto passed = co_await std::move(passing);
    FillerPasses passes = ZUVO_CO_TRY(std::move(passed));
    found.filler_model = std::move(passes.model);
    found.filler_events = std::move(passes.findings.events);
    // Appended, not assigned: assigning would lose the breath, cough and throat-clear suggestions
    // already in the list.
    for (auto& suggestion : passes.findings.suggestions) found.suggestions.push_back(std::move(suggestion));
    found.candidate_words = std::move(passes.findings.candidate_words);
    found.automatic_ranges = std::move(passes.findings.automatic_ranges);
    found.ordinary_words = std::move(passes.ordinary_words);
  }
  co_return found;
}

// Propose registers the regions and cuts their samples; with accepted automatic ranges a
// combined revision carries them; then the presentation of every event.
Task<Result<WrittenReview>> write_sound_review(const EngineContext& context, std::string input_path,
                                               std::string stem, std::vector<Candidate> regions,
                                               std::vector<ClipRange> accepted, std::string digest,
                                               std::vector<TranscriptWord> candidate_words, double duration) {
  const std::string review_name = stem + "-review.json";
  ReviewArgs propose{ReviewAction{ProposeRequest{input_path, std::move(regions)}}, review_name};
  auto proposing = review_audio_events(context, std::move(propose));
  auto proposed = co_await std::move(proposing);
  // Only failure matters here; the proposal's own return value is dropped and the stored document
  // is loaded back instead, so later steps work on the events as they were registered.
  ZUVO_CO_TRY(std::move(proposed));

  WrittenReview written;
  written.review_path = artifact_display_path(review_name);
  Review review = ZUVO_CO_TRY(load_review_for_source(context, written.review_path));
  // Accepted cuts go into a second document under a new name, and `review_path` moves to it, so
  // the hand-off opens the revision that knows about the cuts. With no accepted cuts the path
  // stays on the proposed document.
  if (!accepted.empty()) {
    review.automatic_ranges = std::move(accepted);
    const auto combined = ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, stem + "-combined-review.json", "json"));
    ZUVO_CO_TRY(write_review_document(combined, review));
    written.review_path = workspace_display_path(context.workspace_root, combined);
  }
  const auto presentation =
      ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, stem + "-presentation.json", "json"));
  ZUVO_CO_TRY(write_json_atomic(
      presentation, presentation_value(digest, build_sound_rows(review.events, candidate_words, duration))));
  written.presentation_path = workspace_display_path(context.workspace_root, presentation);
  // Moved out only now, since build_sound_rows above still reads the events. The caller needs them
  // for the hand-off arguments.
  written.events = std::move(review.events);
  co_return written;
}

// The request is a by-value parameter and so lives in this coroutine's frame, which keeps the
// references lent to find_sounds valid across its awaits.
Task<Result<Json>> sound_analysis_run(const EngineContext& context, SoundAnalysisRequest request,
                                      TaggingChecks checks) {
  ZUVO_CO_TRY(check_sound_policy(request.policy));
  // Resolved before any probing or decoding, so an unusable output name fails early. The stem
  // links the files: `talk.json` leads to `talk-review.json`, `talk-combined-review.json` and
  // `talk-presentation.json`.
  const auto report_path = ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, request.output_name, "json"));
  const std::string stem = report_path.stem().string();

  const auto source = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, request.input_path));
  auto probing = probe_media_content(context, request.input_path);
  auto probed = co_await std::move(probing);
  const MediaInfo info = ZUVO_CO_TRY(std::move(probed));
  // The comparisons are negated so that a NaN duration, for which each comparison is false, is
  // refused too. Exactly 300 seconds passes; 300.5 is refused instead of being cut short.
  if (!info.has_audio || !(info.duration_seconds > 0) || !(info.duration_seconds <= kMaxSoundAnalysisSeconds)) {
    co_return refusal(
        "experimental local sound review supports audio-bearing clips up to 300 seconds; no truncation performed");
  }
  // Taken before the audio is extracted, so that the later comparison covers the decoding and all
  // of the analysis.
  const std::string digest = ZUVO_CO_TRY(sha256_file(source));

  auto extracting = extract_speech_wav(context, source);
  auto extracted = co_await std::move(extracting);
  const auto folder = ZUVO_CO_TRY(std::move(extracted));
  // Shared and const, so the filler passes can hold the samples beyond a single call without
  // copying them or changing them for others.
  auto samples = std::make_shared<const std::vector<std::int16_t>>(
      ZUVO_CO_TRY(read_pcm_wav(folder->path() / kSpeechWavName)));
  if (samples->empty()) co_return refusal("empty decoded audio");
  // The shorter of the probed and decoded lengths wins, which keeps ranges inside both. A clip
  // probed at 12.4 s that decodes to 192000 samples at 16 kHz is analysed as 12.0 s.
  const double duration =
      std::min(info.duration_seconds, static_cast<double>(samples->size()) / static_cast<double>(kSpeechSampleRate));

  const auto& sounds = request.policy.review_sounds;
  Json unavailable = Json::array();
  // Fillers do not depend on the tagging bundle, so they are left out of the unavailable list.
  if (!context.audio_tagging_dir) {
    for (const SoundClass sound : sounds) {
      if (sound != SoundClass::filler) unavailable.push_back(std::string(enum_word(sound)));
    }
  }
  // Equal sizes mean that nothing requested can be analysed. Without a bundle, breath and cough
  // give 2 of 2 and are refused, while breath and filler give 1 of 2 and continue. The policy
  // check has already ruled out an empty request, which would otherwise match here at 0 of 0.
  if (unavailable.size() == sounds.size()) {
    co_return refusal(
        "configure MARLET_AUDIO_TAGGING_DIR with the pinned local audio model bundle; no requested sound class can "
        "be analysed without it");
  }

  auto finding = find_sounds(context, request, stem, samples, duration, checks);
  auto findings = co_await std::move(finding);
  SoundFindings found = ZUVO_CO_TRY(std::move(findings));

  // Stays null in the result when automatic mode is off, which tells "not attempted" apart from
  // "attempted, nothing accepted".
  Json automatic_result = nullptr;
  std::vector<ClipRange> accepted;
  if (request.automatic) {
    // Validates one set of removals. The context is captured by reference and the rest by value;
    // the closure is a named local, so it outlives the selection awaited below.
    AutomaticAttempt attempt = [&context, input_path = request.input_path, words = found.ordinary_words,
                                duration](std::string prefix, std::vector<ClipRange> removals) {
      return validate_automatic_boundaries(context, std::move(prefix), std::move(removals), input_path, words,
                                           duration);
    };
    auto selecting =
        select_automatic_ranges(automatic_candidate_ranges(found.automatic_ranges, found.suggestions), stem, attempt);
    auto selected = co_await std::move(selecting);
    AutomaticSelection selection = ZUVO_CO_TRY(std::move(selected));
    automatic_result = std::move(selection.result);
    accepted = std::move(selection.accepted);
    // Accepted ranges leave the suggestions before merging, so a sound that is already cut is not
    // also put up for review or joined into a neighbouring region.
    found.suggestions = without_accepted_ranges(std::move(found.suggestions), accepted);
  }

  // Splits the suggestions in two: `review` goes on to the review document, while `retained_long`
  // is only counted and listed in the report.
  ReviewRegions regions = ZUVO_CO_TRY(merge_review_regions(std::move(found.suggestions)));
  mark_automatic_removals(found.filler_events, accepted);
  // Compared before write_sound_review runs, since the regions found would not fit the audio of a
  // changed source.
  if (ZUVO_CO_TRY(sha256_file(source)) != digest) co_return refusal("source changed during analysis");

  Json automatic_ranges = Json::array();
  for (const auto& range : accepted) {
    automatic_ranges.push_back(Json::array({finite_or_null(range.start_seconds), finite_or_null(range.end_seconds)}));
  }
  // The status is a default that is replaced below once a review is written. It can stay
  // `no_review_candidates` with nonzero counts, for instance when each suggestion was accepted as
  // a cut or set aside as too long.
  Json result = {
      {"status", "no_review_candidates"},
      {"report_path", workspace_display_path(context.workspace_root, report_path)},
      {"review_count", regions.review.size()},
      {"automatic_removals", accepted.size()},
      {"warning", request.automatic ? kAutomaticWarning : kReviewOnlyWarning},
      {"needs_localisation_count", regions.retained_long.size()},
      {"automatic_result", std::move(automatic_result)},
      {"automatic_ranges", std::move(automatic_ranges)},
      {"maximum_suggestion_seconds", kMaximumSuggestionSeconds},
      {"shadow_auto_count", count_route(found.filler_events, kRouteShadowAuto)},
      {"uncertain_filler_count", count_route(found.filler_events, kRouteReview)},
      {"retained_filler_count", count_route(found.filler_events, kRouteRetain)},
      {"routing_mode", request.automatic ? kAutomaticRoutingMode : kShadowRoutingMode},
  };
  // Both keys are absent when each requested class could be analysed, so their presence alone
  // signals a partial check.
  if (!unavailable.empty()) {
    result["unavailable_sound_classes"] = std::move(unavailable);
    result["unavailable_reason"] = kUnavailableReason;
  }

  if (!regions.review.empty()) {
    // The regions and accepted ranges are passed as copies.
    auto writing = write_sound_review(context, request.input_path, stem, regions.review, accepted, digest,
                                      found.candidate_words, duration);
    auto wrote = co_await std::move(writing);
    WrittenReview written = ZUVO_CO_TRY(std::move(wrote));
    // Uses the path chosen by write_sound_review, which is the combined revision when cuts were
    // accepted.
    const OpenArgs hand_off = analysis_open_arguments(written.review_path, written.presentation_path,
                                                      request.policy.user_request, written.events);
    result["status"] = "review_ready";
    result["open_arguments"] = hand_off_value(hand_off);
    result["next_action"] = kOpenAnalysisNext;
  }

  Json retained = Json::array();
  for (const auto& region : regions.retained_long) retained.push_back(retained_region_value(region));
  Json fillers = Json::array();
  // The events can be moved from here on because count_route has already read them for the result
  // above.
  for (auto& event : found.filler_events) fillers.push_back(std::move(event));
  // `result` is copied into the report, not moved, because it is also returned. The source digest
  // ties the report to the exact bytes analysed.
  const Json report = {
      {"algorithm", kSoundAnalysisAlgorithm},
      {"source_sha256", digest},
      {"input_path", request.input_path},
      {"policy", generic_value_of(request.policy)},
      {"model", std::move(found.tagging_model)},
      {"filler_model", std::move(found.filler_model)},
      {"windows", std::move(found.windows)},
      {"fillers", std::move(fillers)},
      {"retained_long_regions", std::move(retained)},
      {"retained_long_disposition", "needs_localisation"},
      {"retained_long_reason", kRetainedLongReason},
      {"result", result},
  };
  // If this write fails, the caller gets the error in place of the result, even though review
  // files may already exist.
  ZUVO_CO_TRY(write_json_atomic(report_path, report));
  co_return result;
}

}  // namespace

// Not a coroutine itself: it moves the request into the frame of sound_analysis_run. The context
// remains a reference and must outlive the returned task.
Task<Result<Json>> analyze_sound_review(const EngineContext& context, SoundAnalysisRequest request,
                                        TaggingChecks checks) {
  return sound_analysis_run(context, std::move(request), std::move(checks));
}

}  // namespace zuvo
