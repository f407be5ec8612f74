// The analysis's suggestions merged into regions short enough for one listening:
// what a person reviews, and the longer regions left for localisation.
#pragma once

#include <vector>

#include "base/result.h"
#include "video/audio_review/review_events.h"
#include "video/audio_review/sound_suggestion.h"

namespace zuvo {

// A merged region longer than this is retained, not reviewed.
inline constexpr double kMaximumSuggestionSeconds = 2.0;

struct ReviewRegions {
  std::vector<Candidate> review;
  std::vector<Candidate> retained_long;
};

// Sorted by start (stable, IEEE total order), then merged where a suggestion starts at or
// before the current region's end, evidence joined with "; ". A suggestion whose start is
// not finite and at least 0, or whose end is not finite and after its start, fails with
// "invalid model region".
Result<ReviewRegions> merge_review_regions(std::vector<SoundSuggestion> suggestions);

}  // namespace zuvo
