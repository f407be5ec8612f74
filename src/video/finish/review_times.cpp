/*
 * Chooses the moments for review frames by gathering candidates, sorting them, dropping crowded
 * ones and, if too many remain, sampling evenly. Sorting must come before thinning, which compares
 * neighbours only. A zero or NaN duration admits no candidate, so the result is then empty unless
 * explicit times were given.
 */
#include "video/finish/review_times.h"

#include <algorithm>
#include <cmath>

namespace zuvo {

std::vector<double> review_times(double duration_seconds, const std::vector<ReviewCue>& cues,
                                 const std::optional<std::vector<double>>& explicit_times) {
  if (explicit_times) return *explicit_times;
  const double d = duration_seconds;
  std::vector<double> candidates;
  const auto take = [&](double t) {
    if (std::isfinite(t) && t >= 0 && t < d) candidates.push_back(t);
  };
  // A 10 s video gives 0.5 here and 9.5 below. Up to 1 s both formulas give the same time, and
  // thinning removes the duplicate.
  take(std::min(std::max(d - kReviewEdgeSeconds, 0.0), kReviewEdgeSeconds));
  for (const auto& cue : cues) {
    if (cue.has_text) take((cue.start_seconds + cue.end_seconds) / 2);
  }
  take(std::max(d - kReviewEdgeSeconds, 0.0));

  std::sort(candidates.begin(), candidates.end());
  std::vector<double> spaced;
  for (const double t : candidates) {
    // Measures from the last time kept, not the last candidate: of 0.5, 0.7 and 0.8, only 0.7 is
    // dropped.
    if (spaced.empty() || t - spaced.back() >= kReviewMinimumSpacingSeconds) spaced.push_back(t);
  }
  if (spaced.size() <= kMaxSampledReviewTimes) return spaced;

  std::vector<double> picked;
  // With more than 24 times the step exceeds 1, so no index repeats. For 47 times it is 46 / 23 =
  // 2, picking 0, 2, 4 and so on up to 46.
  const double step = static_cast<double>(spaced.size() - 1) / static_cast<double>(kMaxSampledReviewTimes - 1);
  for (std::size_t k = 0; k < kMaxSampledReviewTimes; ++k) {
    picked.push_back(spaced[static_cast<std::size_t>(std::round(step * static_cast<double>(k)))]);
  }
  return picked;
}

}  // namespace zuvo
