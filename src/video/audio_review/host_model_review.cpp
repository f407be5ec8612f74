/*
 * Checks an analysis report, and later the host model's judgments, before either moves on.
 * open_analysis loads the report, reads it into an AnalysisReportReading and pairs it with the
 * saved review only when their source digests agree. agent_decide finishes its checks on the
 * request first, then writes the revised review at the reserved path, and ends either with cut
 * arguments or with a second file for the events still pending. Report and evidence paths are
 * resolved before their folder is tested.
 */
#include "video/audio_review/host_model_review.h"

#include <array>
#include <utility>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/audio_review/presentation_rows.h"
#include "video/audio_review/review_decisions.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_loader.h"
#include "video/audio_review/review_triage.h"
#include "video/engine/engine_context.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Matched by exact text in read_analysis_report, so a report from a new algorithm version is
// refused until its name is listed here.
constexpr std::array<std::string_view, 4> kAnalysisAlgorithms = {
    "cleanup-residual-v1", "local-audio-review-v1", "local-audio-review-v2", "local-audio-review-v3"};

constexpr std::string_view kHostReviewNext =
    "Codex/Claude: investigate every candidate using contextual audio where supported, transcripts and acoustic "
    "boundary evidence. Use agent_decide to record remove/keep/pending with evidence paths and rationale. Pending "
    "means investigation still cannot resolve it, not merely a low detector score. Do not open a human page before "
    "this step. Never claim to hear audio without audio capability. No separate API key is required.";
// Sent with both outcomes of agent_decide, since a host judgment does not count as approval even
// when nothing is left pending.
constexpr std::string_view kHostDecisionWarning =
    "Host judgments recorded, not human approval or verified audio quality. Validate source-clock cuts and retained "
    "speech before export.";

// Read whole and parsed, only from inside the artifacts folder, never more than the cap.
Result<Json> load_analysis_report(const EngineContext& context, std::string_view report_path) {
  // Checked before the join: with std::filesystem, an absolute right-hand path replaces the
  // workspace root instead of extending it.
  ZUVO_TRY(check_relative_path(report_path));
  const auto file = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(report_path)));
  // Tested on the resolved path, so a link inside the folder that leads elsewhere is judged by
  // where it ends up.
  if (!is_inside_folder(context.artifacts_dir, file)) return refusal(kAnalysisReportRefusal);
  const auto status = ZUVO_TRY(platform::status_following_links(file));
  // A report of exactly 10,000,000 bytes passes; one byte more is refused before its contents are
  // read.
  if (status.size_bytes > kMaxAnalysisReportBytes) return refusal(kAnalysisReportRefusal);
  // Capped again while reading: the file may grow after its metadata was read.
  const auto bytes = ZUVO_TRY(read_file_capped(file, kMaxAnalysisReportBytes, kAnalysisReportRefusal));
  return parse_json_strict(bytes);
}

// Evidence may lie anywhere in the workspace, unlike reports, which must be in the artifacts
// folder. Only the location and file type are checked; the contents are not read here.
Status check_evidence_file(const EngineContext& context, const std::string& evidence_path) {
  ZUVO_TRY(check_relative_path(evidence_path));
  const auto file = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(evidence_path)));
  if (!is_inside_folder(context.workspace_root, file)) return refusal("invalid evidence file");
  const auto status = ZUVO_TRY(platform::status_following_links(file));
  if (status.type != platform::FileType::regular) return refusal("invalid evidence file");
  return {};
}

}  // namespace

Result<AnalysisReportReading> read_analysis_report(const Json& report) {
  const auto algorithm = json_text_member(report, "algorithm");
  if (!algorithm || std::ranges::find(kAnalysisAlgorithms, *algorithm) == kAnalysisAlgorithms.end()) {
    return refusal("not a local audio analysis report");
  }
  const auto result = report.find("result");
  // Used when the report has no `result`. It must be a named local, because result_value refers to
  // it until the function returns.
  const Json no_result = nullptr;
  const Json& result_value = result == report.end() ? no_result : *result;
  const auto status = json_text_member(result_value, "status");
  AnalysisReportReading reading;
  // An empty optional equals no text, so an empty status matches neither comparison and ends in
  // the "not ready" refusal.
  if (status == "no_review_candidates") {
    reading.unchanged_result = result_value;
    return reading;
  }
  if (status != "review_ready") return refusal("analysis is not ready");
  const auto open = result_value.find("open_arguments");
  // A missing member is passed on as null, leaving it to parse_open_args to accept or refuse it.
  reading.open_arguments = ZUVO_TRY(parse_open_args(open == result_value.end() ? Json(nullptr) : *open));
  // May stay empty. open_analysis then refuses the report, because an empty optional never equals
  // a review's digest.
  reading.source_sha256 = json_text_member(report, "source_sha256");
  return reading;
}

// Repeats until no suffix is left: "take.json.json" becomes "take", and a bare ".json" becomes an
// empty string.
std::string strip_json_suffix(std::string_view name) {
  constexpr std::string_view suffix = ".json";
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

Result<Json> open_analysis(const EngineContext& context, const OpenAnalysisRequest& request) {
  const Json report = ZUVO_TRY(load_analysis_report(context, request.report_path));
  AnalysisReportReading reading = ZUVO_TRY(read_analysis_report(report));
  if (reading.unchanged_result) return std::move(*reading.unchanged_result);

  // The dereference relies on read_analysis_report, which fills open_arguments on the one
  // successful path that leaves unchanged_result empty.
  const std::string& review_path = reading.open_arguments->review_path;
  const Review review = ZUVO_TRY(load_review_for_source(context, review_path));
  if (reading.source_sha256 != review.source_sha256) return refusal("analysis/review source mismatch");
  return Json{{"status", "needs_agent_review"},
              {"review_path", review_path},
              {"input_path", review.input_path},
              {"source_sha256", review.source_sha256},
              {"events", event_json(review.events)},
              {"analysis_report_path", request.report_path},
              {"next_action", kHostReviewNext}};
}

Result<Json> agent_decide(const EngineContext& context, ArtifactReservation& reservation,
                          const AgentDecideRequest& request) {
  Review review = ZUVO_TRY(load_review_for_source(context, request.review_path));
  // Either a user response or a removal intent means a person has already answered on this review,
  // so the host may not add a revision on top of it.
  if (review.user_response || !review.removal_intents.empty()) {
    return refusal("host decisions cannot overwrite human selections; start a fresh analysis");
  }
  if (is_blank(request.model) || is_blank(request.user_request)) {
    return refusal("record the host model and current user cleanup request");
  }
  // Every choice needs evidence, whatever it decides, and the first bad path ends the call before
  // anything is written.
  for (const auto& choice : request.choices) {
    if (choice.evidence_paths.empty()) return refusal("context evidence required");
    for (const auto& evidence : choice.evidence_paths) ZUVO_TRY(check_evidence_file(context, evidence));
  }
  ZUVO_TRY(validate_candidate_decisions(review, request.choices));
  // The revision points back at the review it was made from; the write below goes to the reserved
  // path, not over the parent.
  review.parent_review = request.review_path;
  review.agent_assessment = AgentAssessment{request.model, request.user_request, request.choices};

  ZUVO_TRY(write_review_document(reservation.path(), review));
  // Reached only once the document is written, so a failed write returns with the reservation
  // neither marked nor kept.
  reservation.mark_created();
  reservation.keep();

  const std::string review_path = workspace_display_path(context.workspace_root, reservation.path());
  const std::vector<Event> pending = pending_events(review.events);
  Json result = {{"status", "agent_resolved"},
                 {"review_path", review_path},
                 {"unresolved_count", pending.size()},
                 {"warning", kHostDecisionWarning}};
  if (pending.empty()) {
    // A residual review is bound to its cleaned baseline, so the cut arguments must name the
    // original recording instead.
    const std::string& input_path = review.baseline_source ? review.baseline_source->input_path : review.input_path;
    result["final_cut_arguments"] = {{"input_path", input_path}, {"review_path", review_path}};
    return result;
  }

  const Json rows = pending_presentation_rows(pending, review.duration_seconds, *review.agent_assessment);
  // An output name of "take.json" gives "take-presentation.json"; without the strip it would be
  // "take.json-presentation.json".
  const auto presentation = ZUVO_TRY(
      new_artifact_path(context.artifacts_dir, strip_json_suffix(reservation.output_name()) + "-presentation.json",
                        "json"));
  ZUVO_TRY(write_json_atomic(presentation, presentation_value(review.source_sha256, rows)));
  const OpenArgs hand_off =
      host_open_arguments(review_path, workspace_display_path(context.workspace_root, presentation),
                          request.user_request, pending, request.choices);
  // Replaces the status set above. The path, count and warning stay, and `final_cut_arguments` is
  // absent from this result.
  result["status"] = "needs_human_review";
  result["open_arguments"] = hand_off_value(hand_off);
  return result;
}

}  // namespace zuvo
