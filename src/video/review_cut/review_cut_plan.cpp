#include "video/review_cut/review_cut_plan.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/json.h"
#include "video/audio_review/review_selection.h"
#include "video/engine/engine_context.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxBaselineReportBytes = 16'000'000;
constexpr double kMaxBaselineCrossfadeSeconds = 0.2;
constexpr std::uint16_t kMaxReviewJoinFadeMs = 200;

bool same_boundary(double a, double b) { return std::fabs(a - b) < kSameBoundarySeconds; }

}  // namespace

bool same_clip_range(const ClipRange& a, const ClipRange& b) {
  return same_boundary(a.start_seconds, b.start_seconds) && same_boundary(a.end_seconds, b.end_seconds);
}

bool equals_valid_user_selection(const ClipRange& range, const Review& review) {
  return std::any_of(review.removal_intents.begin(), review.removal_intents.end(), [&](const RemovalIntent& intent) {
    if (!intent.remove || !intent.selection) return false;
    const SelectedRange& selection = *intent.selection;
    return valid_user_selection(selection, intent, review.duration_seconds) &&
           same_clip_range(range, {selection.start_seconds, selection.end_seconds});
  });
}

std::vector<ClipRange> check_selection_range(const std::vector<ClipRange>& removal_ranges, const Review& review) {
  std::vector<ClipRange> automatic;
  for (const ClipRange& range : removal_ranges) {
    if (!equals_valid_user_selection(range, review)) automatic.push_back(range);
  }
  return automatic;
}

Result<BaselineReport> read_baseline_report(const EngineContext& context, const BaselineSource& baseline) {
  const std::string_view outside = "baseline report outside artifacts";
  if (!check_relative_path(baseline.report_path).ok()) return refusal(outside);
  auto resolved = resolve_in_workspace(context.workspace_root, baseline.report_path);
  if (!resolved.ok()) {
    // A missing file keeps its system error; a path that leaves the workspace is refused.
    if (resolved.error().os_code() != 0) return std::move(resolved).error();
    return refusal(outside);
  }
  if (!is_inside_folder(context.artifacts_dir, *resolved)) return refusal(outside);
  const auto text = ZUVO_TRY(read_file_capped(*resolved, kMaxBaselineReportBytes, "baseline report too large"));
  return read_record_text<BaselineReport>(text);
}

Status check_baseline_report(const BaselineReport& report, const Review& review) {
  const BaselineSource& baseline = *review.baseline_source;
  const double c = report.crossfade_seconds;
  const bool crossfade_ok = (std::isfinite(c) && c > 0 && c <= kMaxBaselineCrossfadeSeconds) ||
                            (c == 0 && baseline.kept_ranges.size() == 1);
  if (report.input_path != baseline.input_path || report.output_path != review.input_path || !crossfade_ok) {
    return refusal(kInvalidBaselineTreatment);
  }
  return {};
}

Result<std::vector<double>> baseline_join_crossfades(const std::vector<ClipRange>& render_ranges,
                                                     const BaselineSource& baseline, double baseline_crossfade,
                                                     std::uint16_t fade_ms) {
  if (fade_ms < 1 || fade_ms > kMaxReviewJoinFadeMs) return refusal("review joins need 1..200 ms smoothing");
  const auto& kept = baseline.kept_ranges;
  std::vector<double> crossfades;
  for (std::size_t k = 0; k + 1 < render_ranges.size(); ++k) {
    const double end = render_ranges[k].end_seconds;
    const double start = render_ranges[k + 1].start_seconds;
    bool baseline_join = false;
    for (std::size_t j = 0; j + 1 < kept.size() && !baseline_join; ++j) {
      baseline_join = same_boundary(end, kept[j].end_seconds) && same_boundary(start, kept[j + 1].start_seconds);
    }
    crossfades.push_back(baseline_join ? baseline_crossfade : fade_ms / 1000.0);
  }
  return crossfades;
}

}  // namespace zuvo
