// From a review to the ranges a render removes or keeps: the automatic ranges,
// the host's removals and the listener's exact selections, checked whole.
#pragma once

#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/review_document.h"

namespace zuvo {

// A selection's sample context must be this long, inclusive.
inline constexpr double kMinSelectionContextSeconds = 2.0;
inline constexpr double kMaxSelectionContextSeconds = 10.0;

// The listener's selection rule: finite values, a sample context of 2 to 10 s, the end
// above the start, inside [sample start, sample start + context] and not past the source.
bool valid_user_selection(const SelectedRange& selection, const RemovalIntent& intent, double duration_seconds);

// The removal ranges, sorted by start and not overlapping (by half a millisecond or
// more, as the page's whole milliseconds round to seconds): the automatic ranges,
// with an agent assessment the host's "remove" events that no intent covers, and
// the selections of the intents marked for removal. Nothing at all is refused
// unless the review has an agent assessment or a baseline.
Result<std::vector<ClipRange>> validate_review_selection(const Review& review);

// The gaps between the removal ranges in [0, duration); refuses an empty result.
Result<std::vector<ClipRange>> review_keep_ranges(const Review& review);

// What the review tool's results show: the source around the events decided
// "remove" (and the automatic ranges, when there are any). May be empty.
std::vector<ClipRange> review_decision_keep_ranges(const Review& review);

}  // namespace zuvo
