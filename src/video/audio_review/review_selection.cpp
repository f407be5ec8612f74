/*
 * Turns a review into the ranges to cut, and by walking those in start order, into the ranges to
 * keep. The strict path gathers automatic ranges, assessed removals and the listener's selections,
 * and refuses the review if one of them is invalid or two overlap. The display path reads only
 * automatic ranges and event decisions, ignores removal intents and refuses nothing.
 */
#include "video/audio_review/review_selection.h"

#include <algorithm>
#include <cmath>

#include "base/total_order.h"
#include "video/audio_review/range_gaps.h"

namespace zuvo {
namespace {

// The page moves its handles in whole milliseconds from each sample's own start, so two
// edges the listener set on the same millisecond can differ by rounding (2.64 + 1.66 is
// not 2.92 + 1.38): an overlap under half a millisecond is such rounding, not an overlap.
constexpr double kSelectionOverlapToleranceSeconds = 0.0005;

// A total order stays a valid sort order even for NaN, which a plain less-than does not; the
// display path sorts values it has not checked.
void sort_by_start(std::vector<ClipRange>& ranges) {
  std::ranges::stable_sort(ranges, TotalOrderLess{}, &ClipRange::start_seconds);
}

// An intent counts here even when it is not marked for removal, so a listener who chose to keep a
// sound overrides the host's "remove".
bool has_intent_for(const Review& review, const std::string& event_id) {
  return std::any_of(review.removal_intents.begin(), review.removal_intents.end(),
                     [&](const RemovalIntent& intent) { return intent.event_id == event_id; });
}

bool valid_removal_range(const ClipRange& range, double duration_seconds) {
  return std::isfinite(range.start_seconds) && range.start_seconds >= 0 && std::isfinite(range.end_seconds) &&
         range.end_seconds > range.start_seconds && range.end_seconds <= duration_seconds;
}
}  // namespace

bool valid_user_selection(const SelectedRange& selection, const RemovalIntent& intent, double duration_seconds) {
  const double context = selection.context_duration_seconds;
  return std::isfinite(selection.start_seconds) && std::isfinite(selection.end_seconds) && std::isfinite(context) &&
         context >= kMinSelectionContextSeconds && context <= kMaxSelectionContextSeconds &&
         selection.end_seconds > selection.start_seconds &&
         selection.start_seconds >= intent.sample_source_start_seconds && selection.end_seconds <= duration_seconds &&
         selection.end_seconds <= intent.sample_source_start_seconds + context;
}

Result<std::vector<ClipRange>> validate_review_selection(const Review& review) {
  std::vector<ClipRange> ranges = review.automatic_ranges;
  // Without an assessment, a "remove" decision on an event cuts nothing here; only automatic
  // ranges and selections do.
  if (review.agent_assessment) {
    for (const auto& event : review.events) {
      if (event.decision == Decision::remove && !has_intent_for(review, event.id)) {
        ranges.push_back({event.candidate.start_seconds, event.candidate.end_seconds});
      }
    }
  }
  // Checked before the selections join the list, since those have their own stricter rule and
  // messages.
  for (const auto& range : ranges) {
    if (!valid_removal_range(range, review.duration_seconds)) return refusal("invalid automatic range");
  }
  for (const auto& intent : review.removal_intents) {
    // Skipped before the selection is looked at, so an unmarked intent may lack one.
    if (!intent.remove) continue;
    if (!intent.selection) return refusal("selected sound has no exact user boundaries; reopen review");
    if (!valid_user_selection(*intent.selection, intent, review.duration_seconds)) {
      return refusal("selection must be a positive range inside its source context");
    }
    ranges.push_back({intent.selection->start_seconds, intent.selection->end_seconds});
  }
  // With an assessment or a baseline, an empty list is a valid answer and means the whole source
  // is kept.
  if (ranges.empty() && !review.agent_assessment && !review.baseline_source) {
    return refusal("no exact ranges selected for removal");
  }
  sort_by_start(ranges);
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    // Comparing neighbours is enough: later starts are no earlier, so they cannot overlap a range
    // by more than the next one does. An end of 4.3000 against a start of 4.2998 passes; against
    // 4.2990 it is refused.
    if (ranges[i - 1].end_seconds - ranges[i].start_seconds >= kSelectionOverlapToleranceSeconds) {
      return refusal("selected sound ranges overlap; adjust the handles before saving");
    }
  }
  return ranges;
}

// For a 10 s source with removals 0 to 1 and 4 to 5, this keeps 1 to 4 and 5 to 10; the removal at
// 0 leaves no empty range before it.
Result<std::vector<ClipRange>> review_keep_ranges(const Review& review) {
  const auto removals = ZUVO_TRY(validate_review_selection(review));
  std::vector<ClipRange> kept;
  double cursor = 0;
  for (const auto& range : removals) {
    if (cursor < range.start_seconds) kept.push_back({cursor, range.start_seconds});
    // Ranges may overlap by the rounding above: the cursor never moves back.
    cursor = std::max(cursor, range.end_seconds);
  }
  if (cursor < review.duration_seconds) kept.push_back({cursor, review.duration_seconds});
  if (kept.empty()) return refusal("review would remove the entire source");
  return kept;
}

std::vector<ClipRange> review_decision_keep_ranges(const Review& review) {
  if (!review.automatic_ranges.empty()) {
    std::vector<ClipRange> removed = review.automatic_ranges;
    for (const auto& event : review.events) {
      if (event.decision == Decision::remove) {
        removed.push_back({event.candidate.start_seconds, event.candidate.end_seconds});
      }
    }
    // Event ranges were appended after the automatic ones, so the joined list is not yet in start
    // order.
    sort_by_start(removed);
    return complement_ranges(removed, review.duration_seconds);
  }
  // This walk does not sort: it relies on the events being stored in source order.
  std::vector<ClipRange> kept;
  double cursor = 0;
  for (const auto& event : review.events) {
    if (event.decision != Decision::remove) continue;
    if (cursor < event.candidate.start_seconds) kept.push_back({cursor, event.candidate.start_seconds});
    cursor = event.candidate.end_seconds;
  }
  if (cursor < review.duration_seconds) kept.push_back({cursor, review.duration_seconds});
  return kept;
}

}  // namespace zuvo
