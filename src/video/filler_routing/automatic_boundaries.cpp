/*
 * Decides whether a set of filler removals can be made without losing speech. The precheck
 * compares the removals with the ordinary transcript and either refuses at once or hands over the
 * ranges to keep. Those are rendered to a candidate, the candidate is transcribed, and the new
 * words are aligned with the ones that should have survived. A refusal is an ordinary outcome with
 * a status and a reason, while a failed render or transcription comes back as an error.
 */
#include "video/filler_routing/automatic_boundaries.h"

#include <algorithm>

#include "video/audio_review/range_gaps.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine/engine_context.h"
#include "video/keep_range/keep_range_render.h"
#include "video/transcript/whisper_transcription.h"
#include "video/transcript/word_alignment.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

// The text in kAutomaticAudioTreatment states this length, so the two have to change together.
constexpr std::uint16_t kAutomaticFadeMs = 5;

AutomaticBoundaryOutcome unpassed_outcome(std::string_view status, std::string_view reason) {
  return {false, Json{{"reason", reason}, {"status", status}}};
}

bool meaningful_word(const TranscriptWord& word) { return !is_filler_word(word.normalized); }

bool cuts_meaningful_word(std::span<const ClipRange> ranges, std::span<const TranscriptWord> words) {
  for (const auto& range : ranges) {
    for (const auto& word : words) {
      // Both comparisons are strict, so a removal may touch a word: a cut of 1.0-1.5 s passes
      // beside a word that starts at 1.5 s. Filler words are skipped, being what the cut is meant
      // to remove.
      if (meaningful_word(word) && range.end_seconds > word.start_seconds && range.start_seconds < word.end_seconds) {
        return true;
      }
    }
  }
  return false;
}

Json kept_ranges_as_pairs(const std::vector<ClipRange>& ranges) {
  Json pairs = Json::array();
  for (const auto& range : ranges) {
    pairs.push_back(Json::array({finite_or_null(range.start_seconds), finite_or_null(range.end_seconds)}));
  }
  return pairs;
}

}  // namespace

BoundaryPrecheck precheck_automatic_boundaries(std::span<const ClipRange> removals,
                                               std::span<const TranscriptWord> ordinary_words,
                                               double duration_seconds) {
  if (removals.empty()) return {unpassed_outcome("not_attempted", kNoAutomaticBoundariesReason), {}};
  // Without ordinary words there is nothing to check the cut against, so an empty transcript is
  // sent to review rather than taken as silence.
  if (ordinary_words.empty() || cuts_meaningful_word(removals, ordinary_words)) {
    return {unpassed_outcome("needs_review", kBoundaryTouchesSpeechReason), {}};
  }
  auto keep = complement_ranges(std::vector<ClipRange>(removals.begin(), removals.end()), duration_seconds);
  // The complement of the keep ranges is what the render would really leave out. Where a keep
  // range was lost or moved in the step above, that differs from `removals`, so the words are
  // checked a second time.
  const auto effective = complement_ranges(keep, duration_seconds);
  if (cuts_meaningful_word(effective, ordinary_words)) {
    return {unpassed_outcome("needs_review", kFrameSizedKeepReason), {}};
  }
  return {std::nullopt, std::move(keep)};
}

bool retained_meaningful_words_heard(std::span<const TranscriptWord> ordinary_words,
                                     std::span<const ClipRange> keep_ranges,
                                     std::span<const TranscriptWord> verification_words) {
  std::vector<std::string_view> retained;
  for (const auto& word : ordinary_words) {
    // Only words wholly inside one keep range are demanded back; a word that crosses an edge is
    // not expected in the candidate.
    const bool inside = std::any_of(keep_ranges.begin(), keep_ranges.end(), [&](const ClipRange& keep) {
      return word.start_seconds >= keep.start_seconds && word.end_seconds <= keep.end_seconds;
    });
    if (inside && meaningful_word(word)) retained.push_back(word.normalized);
  }
  // all_of over an empty list would be true, and a render with no words to confirm must not pass.
  if (retained.empty()) return false;
  // Both lists hold views into the callers' words, which outlive this call.
  std::vector<std::string_view> heard;
  for (const auto& word : verification_words) heard.push_back(word.normalized);
  const auto matched = align_word_sequences(retained, heard);
  // One unmatched retained word fails the proof, whereas extra words in the verification
  // transcript do not.
  return std::all_of(matched.begin(), matched.end(), [](bool m) { return m; });
}

namespace {

// The context is copied into the frame, so the caller's may go before this is awaited.
Task<Result<AutomaticBoundaryOutcome>> automatic_boundary_proof(EngineContext context, std::string prefix,
                                                                std::vector<ClipRange> removals, std::string input_path,
                                                                std::vector<TranscriptWord> ordinary_words,
                                                                double duration_seconds) {
  auto precheck = precheck_automatic_boundaries(removals, ordinary_words, duration_seconds);
  // Returns before anything is rendered or transcribed; past this line the keep ranges are set.
  if (precheck.decided) co_return std::move(*precheck.decided);

  auto rendering = render_keep_ranges_1x(context, input_path, precheck.keep_ranges, kAutomaticFadeMs,
                                         prefix + "-automatic-candidate.mov", RenderQuality::standard);
  auto rendered = co_await std::move(rendering);
  const KeepRangeRender render = ZUVO_CO_TRY(std::move(rendered));
  // Transcribes the rendered candidate, not the source, so the check covers what the cut and its
  // fades did to the sound.
  auto transcribing = transcribe_standard(context, render.output_path, "en", prefix + "-automatic-verification.json",
                                          false);
  auto transcribed = co_await std::move(transcribing);
  const TranscriptResult verification = ZUVO_CO_TRY(std::move(transcribed));

  // The words the render kept are those inside its ranges as cut.
  const bool passed = retained_meaningful_words_heard(ordinary_words, render.kept_ranges, verification.words);
  // From here on a failed proof still reports the candidate and its transcript, so a reviewer can
  // listen to the render that fell short.
  Json outcome = Json::object();
  outcome["audio_treatment"] = kAutomaticAudioTreatment;
  outcome["encoder"] = encoder_choice_to_value(render.encoder);
  outcome["kept_ranges"] = kept_ranges_as_pairs(render.kept_ranges);
  outcome["output_path"] = render.output_path;
  outcome["status"] = passed ? "passed" : "needs_review";
  outcome["validation"] = kAutomaticValidationText;
  outcome["verification_path"] = verification.output_path;
  co_return AutomaticBoundaryOutcome{passed, std::move(outcome)};
}

}  // namespace

// Not a coroutine itself: the call copies `context` into the task's frame, so the reference is not
// needed once this returns.
Task<Result<AutomaticBoundaryOutcome>> validate_automatic_boundaries(const EngineContext& context, std::string prefix,
                                                                     std::vector<ClipRange> removals,
                                                                     std::string input_path,
                                                                     std::vector<TranscriptWord> ordinary_words,
                                                                     double duration_seconds) {
  return automatic_boundary_proof(context, std::move(prefix), std::move(removals), std::move(input_path),
                                  std::move(ordinary_words), duration_seconds);
}

}  // namespace zuvo
