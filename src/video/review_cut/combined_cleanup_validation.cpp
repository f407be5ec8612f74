/*
 * Guards a cut that removes filler words, once before the combined copy is made and once after.
 * validate_combined_cleanup transcribes the source and picks out the automatic ranges whose
 * boundaries are in doubt. For each it writes a short context clip, compares two transcriptions of
 * it, then cuts the range out and transcribes the result. The evidence it returns must be handed
 * to verify_combined_cleanup, which compares the finished copy with the same source transcript and
 * is stricter when local validation ran. Doubt ends in a refusal that asks for review.
 */
#include "video/review_cut/combined_cleanup_validation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/error.h"
#include "base/json.h"
#include "video/engine/engine_context.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/preservation/audio_preservation.h"
#include "video/preservation/energy_island.h"
#include "video/preservation/word_survival.h"
#include "video/review_cut/local_context.h"
#include "video/review_cut/review_cut_plan.h"
#include "video/transcript/whisper_transcription.h"
#include "video/transcript/word_keys.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kCleanupLanguage = "en";
// Limits only ranges that need local validation. The local candidate is spliced without any fade,
// so it can stand for the real cut only while the fade is this short.
constexpr std::uint16_t kMaxValidatedFadeMs = 5;
// Inclusive: a confidence of 0.2 passes and 0.19 does not.
constexpr double kMinFillerConfidence = 0.2;

using SpeechSamples = std::shared_ptr<const std::vector<std::int16_t>>;

// Strict on both sides, so touching is not overlapping: a word ending at 1.0 s is outside a range
// that starts at 1.0 s.
bool word_overlaps(const TranscriptWord& word, const ClipRange& range) {
  return word.start_seconds < range.end_seconds && word.end_seconds > range.start_seconds;
}

// False for an empty transcript as well as for one made only of fillers.
bool has_meaningful_word(std::span<const TranscriptWord> words) {
  return std::any_of(words.begin(), words.end(),
                     [](const TranscriptWord& word) { return !is_filler_word(word.normalized); });
}

std::string boundary_seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// A new artifact written by `write` into its exclusively reserved name; gives its display path.
template <class Write>
Result<std::string> write_new_artifact(const EngineContext& context, const std::string& name,
                                       std::string_view extension, Write&& write) {
  auto reservation = ZUVO_TRY(reserve_artifact(context, name, extension));
  ZUVO_TRY(write(reservation.path()));
  // Marked and kept only after the write succeeded; a failed write returns above with the
  // reservation neither marked nor kept.
  reservation.mark_created();
  reservation.keep();
  return workspace_display_path(context.workspace_root, reservation.path());
}

Result<std::string> write_samples_artifact(const EngineContext& context, const std::string& name,
                                           std::span<const std::int16_t> samples) {
  return write_new_artifact(context, name, "wav", [&](const std::filesystem::path& path) {
    return write_pcm_wav(path, samples, PcmWavTarget::new_artifact);
  });
}

// The same clip and language as the ordinary pass, but under the filler_detection profile. Its
// words are the ones searched for the filler, while the ordinary words serve as the reference for
// what must survive.
Task<Result<TranscriptResult>> transcribe_primed(const EngineContext& context, const std::string& input_path,
                                                 const std::string& output_name) {
  TranscriptionRequest request;
  request.input_path = input_path;
  request.language = std::string(kCleanupLanguage);
  request.output_name = output_name;
  request.profile = TranscriptionProfile::filler_detection;
  return transcribe_with_whisper(context, request);
}

// The context without the samples of [r0, r1), each end taken to the nearest sample.
std::vector<std::int16_t> samples_without_range(std::span<const std::int16_t> context, const ClipRange& relative) {
  const auto index_at = [&](double seconds) {
    const double index = std::round(seconds * kSpeechSampleRate);
    // Written as a negated comparison so that NaN also lands on 0, as a negative time does;
    // converting either to an unsigned index would be undefined.
    if (!(index > 0)) return std::size_t{0};
    return index >= static_cast<double>(context.size()) ? context.size() : static_cast<std::size_t>(index);
  };
  const std::size_t first = index_at(relative.start_seconds);
  // Never before `first`, so a reversed range removes nothing instead of repeating samples. With
  // ten samples and ends at 3 and 6, samples 0 to 2 and 6 to 9 are kept, seven in all.
  const std::size_t last = std::max(first, index_at(relative.end_seconds));
  std::vector<std::int16_t> candidate(context.begin(), context.begin() + static_cast<std::ptrdiff_t>(first));
  candidate.insert(candidate.end(), context.begin() + static_cast<std::ptrdiff_t>(last), context.end());
  return candidate;
}

// What one range's validation needs, passed by value so the coroutine owns it. The range is in
// source time, and the stem prefixes the name of each artifact written for it.
struct LocalRange {
  // The review source: as the review names it, resolved, and its hash at the start.
  std::string input_path;
  std::filesystem::path source_file;
  std::string source_sha256;
  // Shared, not copied, between the ranges: the whole source is decoded once, and this pointer
  // keeps it alive while spans point into it.
  SpeechSamples samples;
  ClipRange range;
  std::string stem;
};

// Works on a clip around the range in two stages. The precheck compares an ordinary and a primed
// transcription of the untouched clip; only if it passes is the range cut out and the result
// transcribed. A refusal is an error Status that names the artifact to look at.
Task<Status> validate_local_range(EngineContext context, LocalRange local) {
  const auto found = ZUVO_CO_TRY(local_context(*local.samples, local.range));
  const std::span<const std::int16_t> all(*local.samples);
  // A view into the shared samples, valid because `local` stays in this coroutine's frame.
  const auto samples = all.subspan(found.start_sample, found.end_sample - found.start_sample);
  const ClipRange relative = found.relative;

  const std::string context_path = ZUVO_CO_TRY(write_samples_artifact(context, local.stem + "-context.wav", samples));
  auto ordinary_run = transcribe_standard(context, context_path, kCleanupLanguage, local.stem + "-ordinary.json", false);
  auto ordinary_done = co_await std::move(ordinary_run);
  const TranscriptResult ordinary = ZUVO_CO_TRY(std::move(ordinary_done));
  auto primed_run = transcribe_primed(context, context_path, local.stem + "-primed.json");
  auto primed_done = co_await std::move(primed_run);
  const TranscriptResult primed = ZUVO_CO_TRY(std::move(primed_done));

  const bool quiet_flanks = isolated_energy_island(ordinary.words, primed.words, samples, relative.start_seconds,
                                                   relative.end_seconds);
  const NeighbourWordKeys ordinary_neighbours = neighbour_word_keys(ordinary.words, relative);
  // Two empty neighbours would compare equal and prove nothing, so the ordinary pass must have
  // heard a word on each side before the primed pass is asked to agree.
  const bool flanks_agree = !ordinary_neighbours.before.empty() && !ordinary_neighbours.after.empty() &&
                            ordinary_neighbours == neighbour_word_keys(primed.words, relative);
  // All three must hold: quiet around the range, the same neighbouring words in both
  // transcriptions, and one confident filler inside.
  const bool precheck = quiet_flanks && flanks_agree && single_confident_filler_inside(primed.words, relative);

  // Written whether or not the precheck passed, so a refusal has a file to point at.
  Json record = Json::object();
  record["identity_authority"] = "model";
  record["input_path"] = local.input_path;
  record["method"] = std::string(kLocalValidationMethod);
  record["ordinary_path"] = ordinary.output_path;
  record["precheck_passed"] = precheck;
  record["primed_path"] = primed.output_path;
  record["quiet_flanks_passed"] = quiet_flanks;
  // In the source's time, unlike the two transcripts, which time the clip. JSON has no NaN or
  // infinity, hence the guard on each number.
  record["removed"] = {{"start_seconds", finite_or_null(local.range.start_seconds)},
                       {"end_seconds", finite_or_null(local.range.end_seconds)}};
  record["source_offset_seconds"] = finite_or_null(found.offset_seconds);
  record["source_sha256"] = local.source_sha256;
  const std::string evidence_path = ZUVO_CO_TRY(write_new_artifact(
      context, local.stem + "-evidence.json", "json",
      [&](const std::filesystem::path& path) { return write_json_atomic(path, record); }));
  // Stops before the candidate is written, which also spares the third transcription.
  if (!precheck) co_return refusal("local filler boundaries unresolved; evidence=" + evidence_path);

  const auto candidate = samples_without_range(samples, relative);
  const std::string candidate_path =
      ZUVO_CO_TRY(write_samples_artifact(context, local.stem + "-candidate.wav", candidate));
  auto verification_run =
      transcribe_standard_async(context, candidate_path, kCleanupLanguage, local.stem + "-verification.json", false);
  auto verification_done = co_await std::move(verification_run);
  const TranscriptResult verification = ZUVO_CO_TRY(std::move(verification_done));

  // Matching word sequences settle it. A difference is not yet a loss, since a transcriber may
  // hear the same speech differently beside a splice, so the preservation check decides.
  if (!word_sequences_agree(ordinary.words, verification.words)) {
    PreservationRequest request;
    request.source_path = context_path;
    request.output_path = candidate_path;
    request.source_words = ordinary.words;
    request.output_words = verification.words;
    const double context_seconds = static_cast<double>(samples.size()) / kSpeechSampleRate;
    // Kept ranges are in clip time, and an empty piece is left out. A 4 s clip with 1.5 to 1.8 s
    // removed gives 0 to 1.5 and 1.8 to 4; a removal starting at 0 gives only the piece after it.
    if (relative.start_seconds > 0) request.kept_ranges.push_back({0, relative.start_seconds});
    if (relative.end_seconds < context_seconds) request.kept_ranges.push_back({relative.end_seconds, context_seconds});
    request.stem = local.stem;
    request.mode = PreservationMode::words_only;
    auto preserving = validate_audio_preservation(context, std::move(request));
    auto preserved = co_await std::move(preserving);
    // A check that could not run returns its own error; only one that ran and did not pass becomes
    // this refusal.
    if (!ZUVO_CO_TRY(std::move(preserved)).passed) {
      co_return refusal("local cut loses meaningful words; diagnostic=" + verification.output_path);
    }
  }

  // Compares with the hash written in the evidence, so that record is not accepted for a file that
  // changed meanwhile. A source that can no longer be read is refused the same way.
  const auto again = sha256_file(local.source_file);
  if (!again.ok() || *again != local.source_sha256) co_return refusal("source changed during local validation");
  co_return Status{};
}

Task<Result<CombinedCleanupEvidence>> validate_combined_copy(EngineContext context, CombinedCleanupRequest request) {
  // Refers to this coroutine's own copy of the request, so it stays valid across the awaits.
  const Review& review = request.review;
  auto transcribing = transcribe_standard_async(context, review.input_path, kCleanupLanguage,
                                                request.output_name + "-combined-source.json", false);
  auto transcribed = co_await std::move(transcribing);
  CombinedCleanupEvidence evidence;
  evidence.source_transcript = ZUVO_CO_TRY(std::move(transcribed));

  // Read once, on the first range that needs them, and shared by the rest.
  SpeechSamples samples;
  for (std::size_t k = 0; k < request.automatic_ranges.size(); ++k) {
    const ClipRange& range = request.automatic_ranges[k];
    // Ranges that touch only fillers or silence are passed over; they leave local_validation_ran
    // as it was.
    if (!range_needs_local_validation(evidence.source_transcript.words, range)) continue;
    // A range that cuts into meaningful words goes on only if the assessment chose that very
    // removal; otherwise it is refused before any clip is written.
    if (!covered_by_host_removal(review, range)) co_return refusal(kCombinedBoundariesNeedReview);
    // With no fade set the limit does not apply.
    if (request.audio_fade_ms && *request.audio_fade_ms > kMaxValidatedFadeMs) {
      co_return refusal(kCombinedBoundariesNeedReview);
    }
    // Called on the spot so that ZUVO_TRY can leave the lambda with an error held in `checked`.
    // The error then takes the common path below, where the range is named, instead of ending the
    // coroutine here.
    auto checked = [&]() -> Result<LocalRange> {
      LocalRange local;
      local.input_path = review.input_path;
      local.source_file = ZUVO_TRY(resolve_video_input(context.workspace_root, review.input_path));
      local.source_sha256 = ZUVO_TRY(sha256_file(local.source_file));
      local.range = range;
      // Numbered by the position among the automatic ranges, so numbers may skip: if only the
      // third range needs validation, its files start with the output name and "-local-2".
      local.stem = request.output_name + "-local-" + std::to_string(k);
      return local;
    }();
    // Skipped once an earlier range has loaded the samples, and also when preparing this range
    // already failed.
    if (checked.ok() && !samples) {
      auto reading = read_speech_samples(context, checked->source_file);
      auto read = co_await std::move(reading);
      if (read.ok()) {
        samples = std::make_shared<const std::vector<std::int16_t>>(std::move(read).value());
      } else {
        // Puts the read failure in place of the prepared range, so it is reported like the other
        // failures.
        checked = std::move(read).error();
      }
    }
    Status outcome;
    if (checked.ok()) {
      checked->samples = samples;
      auto validating = validate_local_range(context, std::move(checked).value());
      outcome = co_await std::move(validating);
    } else {
      outcome = std::move(checked).error();
    }
    if (!outcome.ok()) {
      // Gives the cut's place in the source, for example "review cut 1.500–1.800s needs boundary
      // validation" for a range of 1.5 to 1.8 s. The first failing range ends the whole
      // validation.
      co_return std::move(outcome).error().context("review cut " + boundary_seconds_text(range.start_seconds) +
                                                   "\u2013" + boundary_seconds_text(range.end_seconds) +
                                                   "s needs boundary validation");
    }
    // Set only after a range has passed. It later makes verify_combined_copy demand the same word
    // sequence and lets it fall back on the preservation check.
    evidence.local_validation_ran = true;
  }
  co_return evidence;
}

// The source words outside every selection marked for removal.
std::vector<TranscriptWord> words_kept_by_selections(const Review& review, std::span<const TranscriptWord> words) {
  // Any overlap drops the whole word: a word from 1.0 to 1.4 s goes with a selection that starts
  // at 1.3 s. An intent that does not remove, or has no selection, drops nothing.
  std::vector<TranscriptWord> kept;
  for (const TranscriptWord& word : words) {
    const bool selected = std::any_of(
        review.removal_intents.begin(), review.removal_intents.end(), [&](const RemovalIntent& intent) {
          return intent.remove && intent.selection &&
                 word_overlaps(word, {intent.selection->start_seconds, intent.selection->end_seconds});
        });
    if (!selected) kept.push_back(word);
  }
  return kept;
}

// Has three outcomes: an empty optional when the words alone settle it, an evidence path when the
// preservation check was needed and passed, and an error when words are missing or a step failed.
Task<Result<std::optional<std::string>>> verify_combined_copy(EngineContext context, CombinedCleanupRequest request,
                                                              CombinedCleanupEvidence evidence,
                                                              std::string output_path) {
  const auto& source_words = evidence.source_transcript.words;
  // Taken from the source transcript made before the render, less what the selections remove, so a
  // word cut on request is not counted as lost.
  std::vector<TranscriptWord> kept = words_kept_by_selections(request.review, source_words);
  auto transcribing = transcribe_standard_async(context, output_path, kCleanupLanguage,
                                                request.output_name + "-combined-verification.json", false);
  auto transcribed = co_await std::move(transcribing);
  const TranscriptResult output = ZUVO_CO_TRY(std::move(transcribed));

  // The listener removed every meaningful word: nothing is left to compare.
  if (request.human_selections_applied && has_meaningful_word(source_words) && !has_meaningful_word(kept)) {
    co_return std::optional<std::string>{};
  }
  // After local validation the kept and heard words must agree as sequences; without it the
  // retained words need only survive within the review's kept ranges.
  const bool agree = evidence.local_validation_ran
                         ? word_sequences_agree(kept, output.words)
                         : retained_words_survive(kept, output.words, request.review_keep_ranges);
  if (agree) co_return std::optional<std::string>{};
  const std::string failure =
      "combined cleanup needs review: retained words missing; diagnostic output=" + output_path;
  // Without local validation a mismatch is final. With it, the copy gets a second hearing below,
  // where the audio is examined as well as the words.
  if (!evidence.local_validation_ran) co_return refusal(failure);

  PreservationRequest preservation;
  preservation.source_path = request.review.input_path;
  preservation.output_path = output_path;
  // `kept` is moved out here and must not be read afterwards.
  preservation.source_words = std::move(kept);
  preservation.output_words = output.words;
  preservation.kept_ranges = request.review_keep_ranges;
  preservation.stem = request.output_name + "-machine";
  // Selections made by hand are checked on words only; a copy with automatic cuts alone gets the
  // automatic_cuts mode.
  preservation.mode =
      request.human_selections_applied ? PreservationMode::words_only : PreservationMode::automatic_cuts;
  auto preserving = validate_audio_preservation(context, std::move(preservation));
  auto preserved = co_await std::move(preserving);
  const PreservationOutcome outcome = ZUVO_CO_TRY(std::move(preserved));
  if (!outcome.passed) co_return refusal(failure);
  co_return std::optional<std::string>{outcome.evidence_path};
}

}  // namespace

bool range_needs_local_validation(std::span<const TranscriptWord> source_words, const ClipRange& range) {
  // With no words heard, nothing shows that the range is free of speech, so it must be validated.
  if (source_words.empty()) return true;
  return std::any_of(source_words.begin(), source_words.end(), [&](const TranscriptWord& word) {
    return !is_filler_word(word.normalized) && word_overlaps(word, range);
  });
}

// Counts only fillers that overlap the range; other words there are ignored. A second overlapping
// filler fails it whatever its confidence, since it would be unclear which one the cut removes.
bool single_confident_filler_inside(std::span<const TranscriptWord> primed_words, const ClipRange& range) {
  const TranscriptWord* filler = nullptr;
  for (const TranscriptWord& word : primed_words) {
    if (!is_filler_word(word.normalized) || !word_overlaps(word, range)) continue;
    if (filler != nullptr) return false;
    filler = &word;
  }
  if (filler == nullptr || !filler->confidence) return false;
  const double confidence = *filler->confidence;
  // A confidence that is missing, not finite or above 1 is treated as no confidence at all.
  if (!std::isfinite(confidence) || confidence < kMinFillerConfidence || confidence > 1) return false;
  // The middle must lie inside, though the ends may stick out. A filler from 1.0 to 1.6 s has its
  // middle at 1.3, so a range of 1.2 to 1.5 holds it, while 1.4 to 1.8 overlaps it and still
  // fails.
  const double middle = (filler->start_seconds + filler->end_seconds) / 2;
  return middle >= range.start_seconds && middle <= range.end_seconds;
}

// Needs a remove choice for this same range whose id no removal intent names. Without an
// assessment nothing is covered.
bool covered_by_host_removal(const Review& review, const ClipRange& range) {
  if (!review.agent_assessment) return false;
  // An intent counts by its event id alone, whether it asks to remove or to keep: once one names
  // the choice, the choice no longer covers the range.
  const auto named_by_intent = [&](const std::string& id) {
    return std::any_of(review.removal_intents.begin(), review.removal_intents.end(),
                       [&](const RemovalIntent& intent) { return intent.event_id == id; });
  };
  const auto& choices = review.agent_assessment->choices;
  return std::any_of(choices.begin(), choices.end(), [&](const AgentChoice& choice) {
    return choice.decision == Decision::remove && choice.range && same_clip_range(*choice.range, range) &&
           !named_by_intent(choice.id);
  });
}

Task<Result<CombinedCleanupEvidence>> validate_combined_cleanup(const EngineContext& context,
                                                                const CombinedCleanupRequest& request) {
  // Passing the references into by-value parameters copies them into the coroutine, so the
  // caller's objects need not outlive the task.
  return validate_combined_copy(context, request);
}

Task<Result<std::optional<std::string>>> verify_combined_cleanup(const EngineContext& context,
                                                                 const CombinedCleanupRequest& request,
                                                                 const CombinedCleanupEvidence& evidence,
                                                                 const std::string& output_path) {
  return verify_combined_copy(context, request, evidence, output_path);
}

}  // namespace zuvo
