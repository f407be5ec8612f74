/*
 * Runs the speech cleanup, searches its output for the requested sounds that remain, and links the
 * resulting review back to the original input. Each step feeds the next: the analysis reads the
 * baseline's output, the linked review records the baseline's kept ranges and the original's hash,
 * and the workflow report comes last. The original is hashed before the cleanup and again near the
 * end, and a difference fails the run. The caller owns the report reservation, which is marked
 * created and kept only once the report is written.
 */
#include "video/cleanup_workflow/residual_review_workflow.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "video/args/review_args.h"
#include "video/audio_review/removal_intents.h"
#include "video/audio_review/review_audio_events.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_loader.h"
#include "video/audio_review/sound_analysis.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/cleanup_workflow/cleanup_report.h"
#include "video/cleanup_workflow/cleanup_speech.h"
#include "video/engine/engine_context.h"
#include "video/performance/performance_report.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kWorkflowReportExtension = "json";
constexpr std::string_view kReviewReadyStatus = "review_ready";

Result<std::string> residual_input_sha256(const EngineContext& context, const std::string& input_path) {
  const auto file = ZUVO_TRY(resolve_video_input(context.workspace_root, input_path));
  return sha256_file(file);
}

// The order of the gates is the order of their messages: a request wrong in several ways
// names its first fault.
Status check_residual_request(const CleanupSpeechArgs& baseline, const SoundPolicy& policy) {
  // Byte for byte: clip.MOV is refused here although the cleanup tool accepts it.
  if (path_extension(baseline.output_name) != std::optional<std::string_view>("mov")) {
    return refusal("baseline output must be a lossless working MOV");
  }
  if (policy.review_sounds.empty()) return refusal("specify requested residual sound classes");
  // An absent language passes, because the cleanup resolves it to "en".
  if (baseline.language && *baseline.language != "en") {
    return refusal("residual review currently supports English only");
  }
  return {};
}

// A status that is missing or not a string counts as not ready instead of failing.
// residual_review_path and residual_workflow_run both branch on this answer and must agree on it.
bool is_review_ready(const Json& analysis) {
  const auto status = analysis.find("status");
  return status != analysis.end() && status->is_string() && *status == kReviewReadyStatus;
}

// The review the residual analysis left, or an empty one of the baseline when it left none.
Task<Result<std::string>> residual_review_path(const EngineContext& context, const Json& analysis,
                                               std::string baseline_path, std::string stem) {
  if (is_review_ready(analysis)) {
    const auto open = analysis.find("open_arguments");
    if (open == analysis.end() || !open->is_object()) co_return refusal("missing residual review");
    const auto review = open->find("review_path");
    if (review == open->end() || !review->is_string()) co_return refusal("missing residual review");
    co_return review->get<std::string>();
  }
  const std::string name = stem + "-resolved-review.json";
  auto registering = review_audio_events(context, ReviewArgs{ReviewAction{EmptyReviewRequest{baseline_path}}, name});
  auto registered = co_await std::move(registering);
  // Only a failure matters here; the path returned below is rebuilt from the name that was
  // requested.
  ZUVO_CO_TRY(std::move(registered));
  co_return std::string(kArtifactsFolderParent) + "/" + std::string(kArtifactsFolderName) + "/" + name;
}

// Written once under a name of its own; the residual review it copies stays as it was.
Result<std::string> write_source_linked_review(const EngineContext& context, const std::string& stem,
                                               const Review& review) {
  auto linked = ZUVO_TRY(reserve_artifact(context, stem + "-source-linked-review.json", kWorkflowReportExtension));
  ZUVO_TRY(write_review_document(linked.path(), review));
  // Follows the write, so a failed write returns with the reservation still unmarked.
  linked.mark_created();
  linked.keep();
  return workspace_display_path(context.workspace_root, linked.path());
}

Task<Result<Json>> residual_workflow_run(const EngineContext& context, CleanupSpeechArgs baseline, SoundPolicy policy,
                                         ArtifactReservation& report) {
  ZUVO_CO_TRY(check_residual_request(baseline, policy));
  // The entry holds the name; this only tests that it is still free.
  const auto report_path =
      ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, report.output_name(), kWorkflowReportExtension));
  // Prefixes the artifacts named here: a report called "cut.json" leads to "cut-residual.json" and
  // "cut-source-linked-review.json".
  const std::string stem = report_path.stem().string();
  // Taken before the cleanup starts, so that the comparison near the end spans both stages.
  const std::string original_sha256 = ZUVO_CO_TRY(residual_input_sha256(context, baseline.input_path));

  auto stage_start = PerformanceReport::Clock::now();
  write_diagnostic_line("Zuvo workflow: baseline cleanup first");
  // The request is copied, not moved, because its input path and policy are read again later. The
  // true asks the cleanup to defer uncertain fillers.
  auto cleaning = cleanup_speech(context, baseline, true);
  auto cleaned = co_await std::move(cleaning);
  if (!cleaned.ok()) {
    co_return std::move(cleaned).error().context("baseline cleanup not validated; residual analysis was not started");
  }
  const CleanupResult cleanup = std::move(cleaned).value();
  // Success from cleanup_speech already means that needs_review is unset. Testing each check as
  // well stops a run whose failed check was not reflected in that flag.
  if (!std::ranges::all_of(cleanup.checks, [](const CleanupCheck& check) { return check.passed; })) {
    co_return refusal("baseline must pass before residual analysis");
  }
  const double baseline_seconds = seconds_between(stage_start, PerformanceReport::Clock::now());

  stage_start = PerformanceReport::Clock::now();
  write_diagnostic_line("Zuvo workflow: validated baseline -> residual sound analysis");
  auto analysing = analyze_sound_review(
      context, {cleanup.output_path, std::move(policy), stem + "-residual.json", baseline.policy.remove_fillers});
  auto analysed = co_await std::move(analysing);
  Json result = ZUVO_CO_TRY(std::move(analysed));
  const double residual_seconds = seconds_between(stage_start, PerformanceReport::Clock::now());

  auto locating = residual_review_path(context, result, cleanup.output_path, stem);
  auto located = co_await std::move(locating);
  const std::string review_path = ZUVO_CO_TRY(std::move(located));
  Review review = ZUVO_CO_TRY(load_review_for_source(context, review_path));
  // An absent key is handed to the codec as null, which leaves the meaning of absence to the
  // codec.
  const auto automatic = result.find("automatic_ranges");
  review.automatic_ranges =
      ZUVO_CO_TRY(Codec<std::vector<ClipRange>>::read(automatic == result.end() ? Json(nullptr) : *automatic));
  // The kept ranges are in the original's time, which ties a review of the shortened baseline to
  // its source.
  review.baseline_source = BaselineSource{baseline.input_path, original_sha256, cleanup.kept_ranges, cleanup.report_path};
  const std::string linked_path = ZUVO_CO_TRY(write_source_linked_review(context, stem, review));

  if (is_review_ready(result)) {
    // residual_review_path has already established that open_arguments is an object on this
    // branch. Replacing the path makes the next step open the linked copy.
    result["open_arguments"]["review_path"] = linked_path;
  } else {
    // With nothing to review, the caller gets arguments for a final cut, which names the original
    // input and not the baseline.
    result["final_cut_arguments"] = Json{{"input_path", baseline.input_path}, {"review_path", linked_path}};
  }
  // Compared before the workflow report is written, so a changed original leaves no such report.
  if (ZUVO_CO_TRY(residual_input_sha256(context, baseline.input_path)) != original_sha256) {
    co_return refusal("original changed during workflow");
  }
  result["baseline"] = cleanup_result_to_value(cleanup);
  result["stage_seconds"] =
      Json{{"baseline_cleanup_and_validation", baseline_seconds}, {"residual_analysis", residual_seconds}};
  result["stage_order"] = Json::array({"baseline_cleanup", "baseline_validation", "residual_analysis"});
  result["report_path"] = workspace_display_path(context.workspace_root, report_path);

  // Hash of the baseline's output, the file the analysis read; the report stores it as
  // source_sha256, apart from the original's hash.
  const std::string baseline_sha256 = ZUVO_CO_TRY(residual_input_sha256(context, cleanup.output_path));
  ZUVO_CO_TRY(write_json_atomic(report_path, Json{{"algorithm", kCleanupWorkflowAlgorithm},
                                                  {"original_source_sha256", original_sha256},
                                                  {"result", result},
                                                  {"source_sha256", baseline_sha256}}));
  // Reached only after the write has succeeded. Every earlier return leaves the reservation
  // unmarked for the caller that owns it.
  report.mark_created();
  report.keep();
  co_return result;
}

}  // namespace

// The context and the report are held by reference in the returned task, so both must outlive it.
// The request and the policy are moved in and need not.
Task<Result<Json>> run_cleanup_workflow(const EngineContext& context, CleanupSpeechArgs baseline, SoundPolicy policy,
                                        ArtifactReservation& report) {
  return residual_workflow_run(context, std::move(baseline), std::move(policy), report);
}

}  // namespace zuvo
