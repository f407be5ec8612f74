/*
 * Renders the approved clips of a saved plan in one coroutine. Plan, source stamp, ids and names
 * are checked first, which gives one ClipJob for each id in the order the ids were given. The jobs
 * then run in turn; each render is checked against its range and, unless export is turned off,
 * copied beside the source. The report name is reserved before the first render, so failing to get
 * it costs no encoding, and the report is written once the last clip is done.
 */
#include "video/clips/clip_plan_render.h"

#include <cmath>
#include <set>

#include "platform/files.h"
#include "video/args/time_range.h"
#include "video/clips/clip_plan.h"
#include "video/engine/engine_context.h"
#include "video/keep_range/keep_range_render.h"
#include "video/media/stream_ends.h"
#include "video/review_cut/render_cut.h"
#include "video/tools/workspace_tools.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/source_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Both durations are decimals read back as doubles; their difference may miss 0.15 by an ulp.
inline constexpr double kClipDurationRoundingSeconds = 1e-9;

// The candidate is a copy, so a job does not point into the plan. The one name serves both the
// artifact and its copy beside the source.
struct ClipJob {
  ClipCandidate candidate;
  std::string output_name;
};

// A set drops repeats, so its size falls below the list's when an id occurs twice: {a, a, b} gives
// 2 against 3 and is refused.
bool approved_ids_fit(const std::vector<std::string>& ids) {
  if (ids.empty() || ids.size() > kMaxApprovedClips) return false;
  return std::set<std::string>(ids.begin(), ids.end()).size() == ids.size();
}

// The pointer aims into plan.candidates and holds only while the plan lives unchanged. Null means
// no candidate has the id; if the file repeats an id, the first one wins.
const ClipCandidate* find_plan_candidate(const ClipPlan& plan, const std::string& id) {
  for (const auto& candidate : plan.candidates) {
    if (candidate.id == id) return &candidate;
  }
  return nullptr;
}

// Step by step as the job list is built: the id, its range, its names.
Result<ClipJob> clip_job_for(const EngineContext& context, const ClipPlan& plan, const std::string& id,
                             const std::string& output_prefix, std::string_view extension, double source_duration,
                             const std::optional<std::filesystem::path>& source_folder) {
  const ClipCandidate* candidate = find_plan_candidate(plan, id);
  if (candidate == nullptr) return refusal(kUnknownApprovedClip);
  // The range was read from a file, so it is held against the duration just probed and not taken
  // as saved.
  ZUVO_TRY(validate_keep_ranges({candidate->range}, source_duration));
  // The id is also read from the file and becomes part of a file name; the ending is added only so
  // that the id can go through the name check by itself.
  ZUVO_TRY(check_output_name(id + ".json"));
  // Prefix "promo", id "clip-12-57" and extension "mp4" give "promo-clip-12-57.mp4".
  ClipJob job{*candidate, output_prefix + "-" + id + "." + std::string(extension)};
  // Only a test: the render holds the name itself, and one call may not hold a name twice.
  ZUVO_TRY(new_artifact_path(context.artifacts_dir, job.output_name, extension));
  // Anything there, a dangling link included: the export's exclusive create would refuse it only after the render.
  if (source_folder && platform::status_of_link(*source_folder / job.output_name).ok()) {
    return refusal(std::string(kClipExportExists) + job.output_name);
  }
  return job;
}

// Parameters taken by value live in the coroutine's frame, so they last through the awaits below
// whatever the caller does with its own.
Task<Result<Json>> render_approved_clips(EngineContext context, RenderClipPlanArgs args) {
  const auto plan_file = ZUVO_CO_TRY(resolve_in_workspace(context.workspace_root, args.plan_path));
  const ClipPlan plan = ZUVO_CO_TRY(read_clip_plan(plan_file));
  const auto source = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, plan.input_path));
  // Approval was given for the source as it was at proposal; with another stamp the saved times
  // may point at different content.
  if (ZUVO_CO_TRY(compute_source_stamp(source)) != plan.source_stamp) co_return refusal(kSourceChangedSinceProposal);
  if (!approved_ids_fit(args.approved_clip_ids)) co_return refusal(kApprovedIdsRefused);
  ZUVO_CO_TRY(check_output_name(args.output_prefix + ".json"));
  const std::string_view extension = clip_format_extension(args.format);
  auto probing = probe_media_content(context, plan.input_path);
  auto source_info_outcome = co_await std::move(probing);
  const MediaInfo source_info = ZUVO_CO_TRY(std::move(source_info_outcome));

  // A missing argument counts as true. When it is false, source_folder stays empty, which also
  // skips the test for a file already beside the source.
  const bool export_beside_source = args.export_beside_source.value_or(true);
  std::optional<std::filesystem::path> source_folder;
  if (export_beside_source) source_folder = source.parent_path();
  std::vector<ClipJob> jobs;
  for (const auto& id : args.approved_clip_ids) {
    jobs.push_back(ZUVO_CO_TRY(clip_job_for(context, plan, id, args.output_prefix, extension,
                                            source_info.duration_seconds, source_folder)));
  }
  auto report_name =
      ZUVO_CO_TRY(reserve_artifact(context, args.output_prefix + std::string(kClipsReportSuffix), "json"));

  const RenderQuality quality = effective_quality(args.quality);
  Json outputs = Json::array();
  // One after another; a failure leaves the clips before it in place and writes no report.
  for (const auto& job : jobs) {
    // One range goes in, so kept_ranges.front() below is the part this clip kept.
    auto rendering = render_keep_ranges_1x(context, plan.input_path, {job.candidate.range}, kClipAudioFadeMs,
                                           job.output_name, quality);
    auto rendered_outcome = co_await std::move(rendering);
    const KeepRangeRender rendered = ZUVO_CO_TRY(std::move(rendered_outcome));
    // The clip lasts its range as cut, on the source's frame grid.
    if (!clip_render_matches(source_info.has_audio, rendered.output_info, rendered.kept_ranges.front())) {
      co_return Error(std::string(kClipValidationFailed) + job.candidate.id);
    }
    // Stays null when no copy is made, so each entry of the report has the same three keys.
    Json exported = nullptr;
    if (export_beside_source) {
      ExportArtifactArgs copy;
      copy.artifact_path = rendered.output_path;
      copy.source_path = plan.input_path;
      copy.output_name = job.output_name;
      // ArtifactExport writes in declaration order; the report is a generic value.
      exported = generic_value_of(ZUVO_CO_TRY(export_artifact(context.workspace_root, context.artifacts_dir, copy)));
    }
    outputs.push_back(
        {{"clip_id", job.candidate.id}, {"export", std::move(exported)}, {"render", cut_report_value(rendered)}});
  }

  Json report = Json::object();
  report["approved_clip_ids"] = args.approved_clip_ids;
  report["outputs"] = std::move(outputs);
  report["plan_path"] = args.plan_path;
  report["report_path"] = workspace_display_path(context.workspace_root, report_name.path());
  // The name is marked and kept only after the write succeeds; a failed write returns here with
  // neither done.
  ZUVO_CO_TRY(write_new_file_synced(report_name.path(), to_pretty_json(report)));
  report_name.mark_created();
  report_name.keep();
  co_return report;
}

}  // namespace

bool clip_render_matches(bool source_has_audio, const MediaInfo& clip, const ClipRange& range) {
  // The tolerance works both ways: for a range of 12.0 to 42.5 s, 30.5 s are expected, so 30.6 s
  // or 30.4 s pass and 30.7 s fails.
  const double expected = range.end_seconds - range.start_seconds;
  return clip.has_audio == source_has_audio &&
         std::abs(clip.duration_seconds - expected) <= kClipDurationToleranceSeconds + kClipDurationRoundingSeconds;
}

Task<Result<Json>> render_clip_plan(const EngineContext& context, RenderClipPlanArgs args) {
  return render_approved_clips(context, std::move(args));
}

}  // namespace zuvo
