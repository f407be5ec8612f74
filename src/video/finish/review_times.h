// When the finishing render takes its review frames: both ends and every caption, on the
// output's clock, thinned to frames at least a quarter second apart and at most 24.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zuvo {

// How far from each end the first and last frames are taken.
inline constexpr double kReviewEdgeSeconds = 0.5;
// Candidates closer than this to the last one kept are dropped.
inline constexpr double kReviewMinimumSpacingSeconds = 0.25;
inline constexpr std::size_t kMaxSampledReviewTimes = 24;

// One overlay card of the render, in output time.
struct ReviewCue {
  double start_seconds = 0;
  double end_seconds = 0;
  // False for the bottom gradient's card, which is sampled by no midpoint of its own.
  bool has_text = false;
};

// `explicit_times` unchanged when given (the frame extraction checks them). Otherwise the
// first time min(max(D - 0.5, 0), 0.5), every text cue's midpoint and the last time
// max(D - 0.5, 0), each kept when finite, not negative and below D; sorted, thinned, and
// when 25 or more remain, 24 picked evenly with the first and last among them.
std::vector<double> review_times(double duration_seconds, const std::vector<ReviewCue>& cues,
                                 const std::optional<std::vector<double>>& explicit_times);

}  // namespace zuvo
