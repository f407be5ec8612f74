/*
 * Runs one review action per call and turns its outcome into a JSON result. review_audio_events
 * reserves the output name, then picks the branch for the request type held in the arguments.
 * Detection, proposed candidates and the empty review meet in make_review, which probes the
 * source, cuts samples and builds the document; decide instead starts from a saved review. Both
 * end in write_review, which creates the file. The source's SHA-256 ties the steps together: it is
 * compared again after slow work, so a review describes one unchanged recording.
 */
#include "video/audio_review/review_audio_events.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/audio_review/audition_samples.h"
#include "video/audio_review/candidate_rule.h"
#include "video/audio_review/host_model_review.h"
#include "video/audio_review/review_decisions.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_selection.h"
#include "video/audio_review/sound_analysis.h"
#include "video/cleanup_workflow/residual_review_workflow.h"
#include "video/engine/engine_context.h"
#include "video/inhale_detection/inhale_detector.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/media/stream_ends.h"
#include "video/performance/performance_report.h"
#include "video/transcript/speech_audio.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kReviewExtension = "json";

// What a review is made from before it is written.
struct ReviewSource {
  std::string input_path;
  std::vector<Candidate> candidates;
  // Set only when the detector made the candidates. Its presence turns on the end clamping and the
  // digest comparison in make_review.
  std::optional<Detection> detection;
};

Result<std::string> source_sha256(const EngineContext& context, const std::string& input_path) {
  const auto source = ZUVO_TRY(resolve_video_input(context.workspace_root, input_path));
  return sha256_file(source);
}

// The document at the reserved name, created exclusively and written once, then the result.
Result<Json> write_review(const EngineContext& context, ArtifactReservation& reservation, const Review& review) {
  // Worked out before the file is created, so refusing a review that keeps nothing leaves no
  // document at the reserved path.
  const std::vector<ClipRange> keep = review_decision_keep_ranges(review);
  if (keep.empty()) return refusal("review would remove the entire source");
  auto file = ZUVO_TRY(platform::create_exclusive(reservation.path(), 0666));
  // Marked as soon as the file exists, but kept only after the content is written. A failed write
  // returns between the two, with the reservation marked and not kept.
  reservation.mark_created();
  ZUVO_TRY(write_review_json(file.get(), review));
  // The handle is released before the reservation is kept and the path is reported to the caller.
  file.reset();
  reservation.keep();

  Json keep_ranges = Json::array();
  for (const auto& range : keep) keep_ranges.push_back(clip_range_to_value(range));
  return Json{{"review_path", workspace_display_path(context.workspace_root, reservation.path())},
              {"review", review_json_value(review)},
              {"keep_ranges", std::move(keep_ranges)},
              {"warning", kReviewResultWarning}};
}

// detect, propose and the empty review: probe, check, cut one sample per candidate, write.
Task<Result<Json>> make_review(const EngineContext& context, ArtifactReservation& reservation, ReviewSource made) {
  auto probing = probe_media_content(context, made.input_path);
  auto probed = co_await std::move(probing);
  const MediaInfo info = ZUVO_CO_TRY(std::move(probed));
  if (!info.has_audio) co_return refusal("source requires audio");
  if (made.detection) {
    // Detector frames may run past the container's duration.
    for (auto& candidate : made.candidates) {
      // With a duration of 12.40, a detected end of 12.43 becomes 12.40. Only the end is moved; a
      // start beyond the duration is left for the range check. Proposed candidates are not
      // adjusted at all.
      if (candidate.end_seconds > info.duration_seconds) candidate.end_seconds = info.duration_seconds;
    }
  }
  ZUVO_CO_TRY(check_candidate_ranges(made.candidates, info.duration_seconds));

  const auto source = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, made.input_path));
  const std::string sha256 = ZUVO_CO_TRY(sha256_file(source));
  // The detection carries the digest taken before its audio was extracted, so a file replaced
  // between detection and this point is refused.
  if (made.detection && made.detection->source_sha256 != sha256) {
    co_return refusal("source changed after detection; obtain a fresh review");
  }

  Review review;
  // decide accepts only this same version, so raising the constant also shuts out reviews saved
  // earlier.
  review.schema_version = kReviewSchemaVersion;
  review.input_path = made.input_path;
  review.source_sha256 = sha256;
  review.duration_seconds = info.duration_seconds;
  AuditionSource samples_source{source, info, reservation.output_name()};
  // The candidates are moved away here; from now on they are available only through the events
  // that come back.
  auto cutting = cut_audition_samples(context, std::move(samples_source), std::move(made.candidates));
  auto cut = co_await std::move(cutting);
  review.events = ZUVO_CO_TRY(std::move(cut));
  // Hashed a second time because the samples were cut from the file after the first hash. Without
  // it, the review could pair samples from new content with the old digest.
  if (ZUVO_CO_TRY(sha256_file(source)) != sha256) co_return refusal("source changed during review extraction");
  review.detection = std::move(made.detection);
  co_return write_review(context, reservation, review);
}

// The detector over the prepared speech audio, as one in-process stage event.
Result<InhaleAnalysis> analyse_speech_wav(const EngineContext& context, const std::filesystem::path& wav,
                                          Sensitivity sensitivity) {
  // The stage is finished by hand on both the failing and the succeeding path; any further return
  // added here must finish it as well.
  const auto stage = begin_stage_event(*context.performance, PerformanceStage::inhale_analysis);
  auto samples = read_pcm_wav(wav);
  if (!samples.ok()) {
    finish_stage_event(*context.performance, stage, StageOutcome::failed, std::nullopt, {});
    return std::move(samples).error();
  }
  InhaleAnalysis analysis = detect_inhales(*samples, sensitivity);
  finish_stage_event(*context.performance, stage, StageOutcome::succeeded, std::nullopt, {});
  return analysis;
}

// Suspected inhales nominated acoustically, bound to the source hashed before the
// speech audio was prepared; the shared path checks that hash again.
Task<Result<Json>> detect(const EngineContext& context, ArtifactReservation& reservation, DetectRequest request) {
  const auto source = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, request.input_path));
  // Taken before the extraction, so the comparison after the analysis covers the whole time the
  // file was being read.
  const std::string sha256 = ZUVO_CO_TRY(sha256_file(source));
  auto extracting = extract_speech_wav(context, source);
  auto extracted = co_await std::move(extracting);
  const auto folder = ZUVO_CO_TRY(std::move(extracted));
  auto analysis = ZUVO_CO_TRY(analyse_speech_wav(context, folder->path() / kSpeechWavName, request.sensitivity));
  if (ZUVO_CO_TRY(sha256_file(source)) != sha256) co_return refusal("source changed during inhale analysis");

  // Copies the analysis figures and digest that the review stores. make_review hashes the source
  // afresh and compares it with this digest, which also covers the time between the check above
  // and its own start.
  Detection detection{std::string(kInhaleAlgorithm), request.sensitivity, analysis.reference_dbfs,
                      analysis.threshold_dbfs,       U64{analysis.frames_analyzed}, sha256,
                      std::string(kInhaleDetectionWarning)};
  auto making =
      make_review(context, reservation, {request.input_path, std::move(analysis.candidates), std::move(detection)});
  co_return co_await std::move(making);
}

// A person's explicit choices on a saved review, as its next revision.
Task<Result<Json>> decide(const EngineContext& context, ArtifactReservation& reservation, DecideRequest request) {
  ZUVO_CO_TRY(check_relative_path(request.review_path));
  const auto file =
      ZUVO_CO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(request.review_path)));
  // Tested on the resolved path, and limited to the artifacts folder, so a document elsewhere in
  // the workspace cannot serve as a review.
  if (!is_inside_folder(context.artifacts_dir, file)) co_return refusal("review must be an artifact in this workspace");
  auto opened = ZUVO_CO_TRY(platform::open_read_only(file));
  // Read whole, as the revision chain has always been read.
  const std::string bytes = ZUVO_CO_TRY(platform::read_up_to(opened.get(), std::numeric_limits<std::size_t>::max()));
  Review review = ZUVO_CO_TRY(read_review_document(bytes));
  // A blank response is refused because this action records a person's answer; the host model's
  // judgments go through agent_decide.
  if (review.schema_version.value != kReviewSchemaVersion || is_blank(request.user_response)) {
    co_return refusal("valid review version and explicit user response required");
  }
  // The saved ranges are checked again against the saved duration, since the document comes from
  // disk and may differ from what make_review wrote.
  ZUVO_CO_TRY(check_candidate_ranges(review_candidates(review.events), review.duration_seconds));
  // The saved times refer to the recording as it was hashed, so they cannot be applied to a file
  // with another digest.
  if (ZUVO_CO_TRY(source_sha256(context, review.input_path)) != review.source_sha256) {
    co_return refusal("source changed; obtain a fresh review before applying decisions");
  }
  ZUVO_CO_TRY(check_choice_ids(review.events, request.choices));
  // Links the revision to the review it came from. The new document goes to the reserved path, and
  // the parent file is only read.
  review.parent_review = request.review_path;
  review.user_response = request.user_response;
  co_return write_review(context, reservation, review);
}

}  // namespace

// The arguments are taken by value so that they live in the coroutine's frame while the branches
// move parts out or point into them. The reservation lives there too; nested tasks refer to it and
// are awaited before this function ends.
Task<Result<Json>> review_audio_events(const EngineContext& context, ReviewArgs args) {
  // Held for the whole call; every action that writes creates the document at this path.
  auto reservation = ZUVO_CO_TRY(reserve_artifact(context, args.output_name, kReviewExtension));

  if (auto* cleanup = std::get_if<CleanupReviewRequest>(&args.request.value)) {
    // The workflow report goes to the reserved name, written last.
    auto running =
        run_cleanup_workflow(context, std::move(cleanup->baseline), std::move(cleanup->policy), reservation);
    co_return co_await std::move(running);
  }
  if (auto* analyze = std::get_if<AnalyzeRequest>(&args.request.value)) {
    // The report goes to the reserved name; the analysis only checks that it is still free.
    auto analysing = analyze_sound_review(
        context, {std::move(analyze->input_path), std::move(analyze->policy), args.output_name, false});
    co_return co_await std::move(analysing);
  }
  // Writes nothing, so the reserved name is neither marked as created nor kept on this path.
  if (const auto* opening = std::get_if<OpenAnalysisRequest>(&args.request.value)) {
    co_return open_analysis(context, *opening);
  }
  if (const auto* judged = std::get_if<AgentDecideRequest>(&args.request.value)) {
    co_return agent_decide(context, reservation, *judged);
  }
  if (auto* detecting = std::get_if<DetectRequest>(&args.request.value)) {
    auto detected = detect(context, reservation, std::move(*detecting));
    co_return co_await std::move(detected);
  }
  if (auto* propose = std::get_if<ProposeRequest>(&args.request.value)) {
    // An empty list is refused here because a review without candidates has its own request type,
    // handled below.
    if (propose->candidates.empty()) co_return refusal("supply at least one candidate or use detect");
    auto making = make_review(context, reservation, {propose->input_path, std::move(propose->candidates), {}});
    co_return co_await std::move(making);
  }
  if (auto* empty = std::get_if<EmptyReviewRequest>(&args.request.value)) {
    // Even with no candidates and no detection, the source is still probed and hashed and the
    // document written.
    auto making = make_review(context, reservation, {empty->input_path, {}, {}});
    co_return co_await std::move(making);
  }
  // The remaining alternative. std::get throws if the variant holds anything else, so a new
  // request type needs its own branch above this line.
  auto deciding = decide(context, reservation, std::get<DecideRequest>(std::move(args.request.value)));
  co_return co_await std::move(deciding);
}

}  // namespace zuvo
