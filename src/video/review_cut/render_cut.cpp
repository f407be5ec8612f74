#include "video/review_cut/render_cut.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "video/acceleration/acceleration_report.h"
#include "video/audio_review/baseline_mapping.h"
#include "video/audio_review/review_loader.h"
#include "video/audio_review/review_selection.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine/engine_context.h"
#include "video/preservation/audio_preservation.h"
#include "video/review_cut/combined_cleanup_validation.h"
#include "video/review_cut/review_cut_plan.h"

namespace zuvo {
namespace {

// How the audio of a review cut's joins meets: edge fades, or behind a cleaned baseline
// the baseline's own crossfades where its joins return and short new ones elsewhere.
Result<AudioJoins> review_audio_joins(const EngineContext& context, const Review& review,
                                      const std::vector<ClipRange>& render_ranges, std::uint16_t fade_ms) {
  if (!review.baseline_source) return AudioJoins{EdgeFades{fade_ms}};
  const BaselineReport report = ZUVO_TRY(read_baseline_report(context, *review.baseline_source));
  ZUVO_TRY(check_baseline_report(report, review));
  auto crossfades =
      ZUVO_TRY(baseline_join_crossfades(render_ranges, *review.baseline_source, report.crossfade_seconds, fade_ms));
  return AudioJoins{Crossfades{std::move(crossfades)}};
}

// What a saved review asks of the cut: its ranges on the input's clock, and what the
// automatic removals and the human selections must prove afterwards (the review, its kept
// ranges, the fade), checked.
struct ReviewCut {
  std::vector<ClipRange> render_keep;
  CombinedCleanupRequest combined;
};

Result<ReviewCut> review_cut_of(const EngineContext& context, const RenderCutArgs& args) {
  ReviewCut cut;
  CombinedCleanupRequest& combined = cut.combined;
  combined.review = ZUVO_TRY(load_review_for_source(context, *args.review_path));
  const Review& review = combined.review;
  const std::string& review_source = review.baseline_source ? review.baseline_source->input_path : review.input_path;
  if (review_source != args.input_path) return refusal("review belongs to a different input source");
  combined.review_keep_ranges = ZUVO_TRY(review_keep_ranges(review));
  cut.render_keep = combined.review_keep_ranges;
  if (review.baseline_source) {
    cut.render_keep = ZUVO_TRY(map_baseline_selection(combined.review_keep_ranges, review.baseline_source->kept_ranges));
  }
  if (args.playback_speed != 1.0) return refusal("finalize automatic cleanup at1x before retiming");
  const auto removals = ZUVO_TRY(validate_review_selection(review));
  combined.human_selections_applied = std::any_of(
      removals.begin(), removals.end(), [&](const ClipRange& range) { return equals_valid_user_selection(range, review); });
  if (args.audio_fade_ms) combined.audio_fade_ms = args.audio_fade_ms->value;
  combined.output_name = args.output_name;
  combined.automatic_ranges = check_selection_range(removals, review);
  return cut;
}

// After the render: the automatic removals' and the human selections' proofs, on the
// review's clock; the report of whichever gives one.
Task<Result<std::optional<std::string>>> prove_review_cut(EngineContext context, const RenderCutArgs& args,
                                                          ReviewCut& cut,
                                                          const std::optional<CombinedCleanupEvidence>& evidence,
                                                          const KeepRangeRender& rendered) {
  const Review& review = cut.combined.review;
  // The checks compare the review's input with what was cut, on the review's clock.
  const std::vector<ClipRange> review_cut =
      review.baseline_source ? cut_ranges_on_baseline(rendered.kept_ranges, review.baseline_source->kept_ranges)
                             : rendered.kept_ranges;
  cut.combined.review_keep_ranges = review_cut;
  std::optional<std::string> preservation_report;
  if (evidence) {
    auto verifying = verify_combined_cleanup(context, cut.combined, *evidence, rendered.output_path);
    auto verified = co_await std::move(verifying);
    if (auto machine = ZUVO_CO_TRY(std::move(verified))) preservation_report = std::move(machine);
  }
  if (!cut.combined.human_selections_applied) co_return preservation_report;
  // Nothing is transcribed here: the proof rests on the retained timeline itself.
  PreservationRequest selections;
  selections.source_path = review.input_path;
  selections.output_path = rendered.output_path;
  selections.kept_ranges = review_cut;
  selections.stem = args.output_name;
  selections.mode = PreservationMode::human_selections;
  auto proving = validate_audio_preservation(context, std::move(selections));
  auto proved = co_await std::move(proving);
  const PreservationOutcome outcome = ZUVO_CO_TRY(std::move(proved));
  if (!outcome.passed) {
    co_return refusal("selected cuts rendered but retained audio verification failed; diagnostic output=" +
                      rendered.output_path + "; evidence=" + outcome.evidence_path);
  }
  co_return std::optional<std::string>(outcome.evidence_path);
}

Task<Result<Json>> cut_from_review(EngineContext context, RenderCutArgs args) {
  ReviewCut cut = ZUVO_CO_TRY(review_cut_of(context, args));
  std::optional<CombinedCleanupEvidence> combined_evidence;
  if (!cut.combined.automatic_ranges.empty()) {
    auto validating = validate_combined_cleanup(context, cut.combined);
    auto validated = co_await std::move(validating);
    combined_evidence = ZUVO_CO_TRY(std::move(validated));
  }
  KeepRangeRequest request;
  request.joins =
      ZUVO_CO_TRY(review_audio_joins(context, cut.combined.review, cut.render_keep,
                                     cut.combined.audio_fade_ms.value_or(kDefaultAudioFadeMs)));
  request.input_path = args.input_path;
  request.keep_ranges = cut.render_keep;
  request.output_name = args.output_name;
  request.quality = effective_quality(args.quality);
  request.playback_speed = args.playback_speed;
  auto rendering = render_keep_ranges(context, std::move(request));
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  auto proving = prove_review_cut(context, args, cut, combined_evidence, *rendered);
  auto proved = co_await std::move(proving);
  const std::optional<std::string> preservation_report = ZUVO_CO_TRY(std::move(proved));

  Json out = cut_report_value(*rendered);
  if (preservation_report) out["audio_preservation_report"] = *preservation_report;
  out["selected_review_path"] = *args.review_path;
  out["speech_validation"] = cut.combined.human_selections_applied ? "human_selections_applied; retained_audio_passed"
                                                          : "retained_words_passed; listening_review_pending";
  co_return out;
}

Task<Result<Json>> cut(EngineContext context, RenderCutArgs args) {
  if (args.review_path && !args.keep_ranges.empty()) {
    co_return Error("supply review_path OR keep_ranges, never both", ErrorKind::invalid_input);
  }
  if (args.review_path) {
    auto reviewing = cut_from_review(context, std::move(args));
    co_return co_await std::move(reviewing);
  }
  KeepRangeRequest request;
  request.input_path = std::move(args.input_path);
  request.keep_ranges = std::move(args.keep_ranges);
  request.joins = EdgeFades{args.audio_fade_ms ? args.audio_fade_ms->value : kDefaultAudioFadeMs};
  request.output_name = std::move(args.output_name);
  request.quality = effective_quality(args.quality);
  request.playback_speed = args.playback_speed;
  auto rendering = render_keep_ranges(context, std::move(request));
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  co_return cut_report_value(*rendered);
}

}  // namespace

Json cut_report_value(const KeepRangeRender& render) {
  Json out = Json::object();
  acceleration_report_value(out, render.acceleration);
  Json fades = Json::array();
  for (const double fade : render.applied_audio_fade_seconds) fades.push_back(finite_or_null(fade));
  out["applied_audio_fade_seconds"] = std::move(fades);
  out["audio_fade_ms"] = render.audio_fade_ms ? Json(*render.audio_fade_ms) : Json(nullptr);
  out["encoder"] = encoder_choice_to_value(render.encoder);
  out["input_duration_seconds"] = finite_or_null(render.input_duration_seconds);
  out["input_path"] = render.input_path;
  Json kept = Json::array();
  for (const auto& range : render.kept_ranges) kept.push_back(clip_range_to_value(range));
  out["kept_ranges"] = std::move(kept);
  out["output_duration_seconds"] = finite_or_null(render.output_duration_seconds);
  out["output_path"] = render.output_path;
  if (render.playback_speed != 1.0) out["playback_speed"] = playback_speed_to_value(render.playback_speed);
  out["removed_seconds"] = finite_or_null(render.removed_seconds);
  return out;
}

Task<Result<Json>> render_cut(const EngineContext& context, RenderCutArgs args) {
  return cut(context, std::move(args));
}

}  // namespace zuvo
