/*
 * Folds suggestions into regions in one sweep by start time, then splits the regions by length; a
 * single bad suggestion refuses the whole list before any merging.
 */
#include "video/audio_review/review_regions.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/total_order.h"

namespace zuvo {

Result<ReviewRegions> merge_review_regions(std::vector<SoundSuggestion> suggestions) {
  for (const auto& suggestion : suggestions) {
    const bool usable = std::isfinite(suggestion.start_seconds) && suggestion.start_seconds >= 0 &&
                        std::isfinite(suggestion.end_seconds) && suggestion.start_seconds < suggestion.end_seconds;
    if (!usable) return refusal("invalid model region");
  }
  std::ranges::stable_sort(suggestions, TotalOrderLess{}, &SoundSuggestion::start_seconds);

  std::vector<Candidate> merged;
  for (auto& suggestion : suggestions) {
    // With starts sorted, only the last region can still be reached: 1.0 to 1.8 and 1.8 to 2.4
    // become 1.0 to 2.4.
    if (!merged.empty() && suggestion.start_seconds <= merged.back().end_seconds) {
      Candidate& region = merged.back();
      // A suggestion may lie wholly inside the region, and its earlier end must not shorten it.
      region.end_seconds = std::max(region.end_seconds, suggestion.end_seconds);
      region.evidence += "; " + suggestion.evidence;
    } else {
      merged.push_back({suggestion.start_seconds, suggestion.end_seconds, std::move(suggestion.evidence)});
    }
  }
  ReviewRegions regions;
  for (auto& region : merged) {
    // Length is judged after merging, so short suggestions can chain into a retained region;
    // exactly 2.0 s still goes to review.
    auto& into = region.end_seconds - region.start_seconds <= kMaximumSuggestionSeconds ? regions.review
                                                                                         : regions.retained_long;
    into.push_back(std::move(region));
  }
  return regions;
}

}  // namespace zuvo
