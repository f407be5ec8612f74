// The candidate rule of a review: a bounded list of ordered, non-overlapping
// source ranges, each inside the source and with audio evidence.
#pragma once

#include <cstddef>
#include <vector>

#include "base/result.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

inline constexpr std::size_t kMaxReviewCandidates = 100;

// Refuses more than 100 before looking at any range, then the first candidate that
// starts before the previous end (0 for the first), is not finite, ends at or
// before its start or after `duration_seconds`, or has blank evidence. Touching
// ranges and an empty list pass.
Status check_candidate_ranges(const std::vector<Candidate>& candidates, double duration_seconds);

// The events' candidates in event order.
std::vector<Candidate> review_candidates(const std::vector<Event>& events);

}  // namespace zuvo
