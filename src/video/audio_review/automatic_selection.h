// Which automatic filler cuts the analysis applies: all candidate ranges proven at
// once, or else each range in turn added to those already proven.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/sound_suggestion.h"
#include "video/filler_routing/automatic_boundaries.h"

namespace zuvo {

// One proof of a set of removals under a name prefix (validate_automatic_boundaries).
using AutomaticAttempt =
    std::function<Task<Result<AutomaticBoundaryOutcome>>(std::string prefix, std::vector<ClipRange> removals)>;

struct AutomaticSelection {
  // {status: "not_attempted"}, or the passing outcome with `status` and `attempts`.
  Json result;
  std::vector<ClipRange> accepted;
};

// The ranges that overlap exactly one suggestion, sorted by start (stable, IEEE total order).
std::vector<ClipRange> automatic_candidate_ranges(std::span<const ClipRange> ranges,
                                                  std::span<const SoundSuggestion> suggestions);

// Attempt k is named "{stem}-partition-{k}": 0 tries every candidate, then (with two or more)
// each candidate is tried with the accepted ones. The first error ends the selection.
// Copies its arguments into the task: make it, then await it.
Task<Result<AutomaticSelection>> select_automatic_ranges(std::vector<ClipRange> candidates, std::string stem,
                                                         AutomaticAttempt attempt);

// The suggestions whose start and end are not exactly an accepted range, in order.
std::vector<SoundSuggestion> without_accepted_ranges(std::vector<SoundSuggestion> suggestions,
                                                     std::span<const ClipRange> accepted);

}  // namespace zuvo
