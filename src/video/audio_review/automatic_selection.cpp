/*
 * Picks the ranges worth trying, proves them through the caller's attempt function, and drops the
 * suggestions that were accepted. `selection_run` first tries all candidates together; if that
 * fails, it grows an accepted set one candidate at a time. Attempts run strictly one after
 * another, because each trial depends on what the earlier ones accepted.
 */
#include "video/audio_review/automatic_selection.h"

#include <algorithm>
#include <utility>

#include "base/total_order.h"

namespace zuvo {
namespace {

std::string partition_prefix(const std::string& stem, std::size_t k) {
  return stem + "-partition-" + std::to_string(k);
}

bool is_accepted(const SoundSuggestion& suggestion, std::span<const ClipRange> accepted) {
  return std::ranges::any_of(accepted, [&](const ClipRange& range) {
    return range.start_seconds == suggestion.start_seconds && range.end_seconds == suggestion.end_seconds;
  });
}

Task<Result<AutomaticSelection>> selection_run(std::vector<ClipRange> candidates, std::string stem,
                                               AutomaticAttempt attempt) {
  // With no candidates the attempt function is never called.
  if (candidates.empty()) co_return AutomaticSelection{Json{{"status", "not_attempted"}}, {}};

  auto first_attempt = attempt(partition_prefix(stem, 0), candidates);
  auto first_outcome = co_await std::move(first_attempt);
  const AutomaticBoundaryOutcome first = ZUVO_CO_TRY(std::move(first_outcome));
  if (first.passed) {
    Json result = first.outcome;
    result["status"] = "passed";
    // Holds the outcome as it was returned, without the `status` and `attempts` added around it.
    result["attempts"] = Json::array({first.outcome});
    co_return AutomaticSelection{std::move(result), std::move(candidates)};
  }

  Json attempts = Json::array({first.outcome});
  Json base = Json::object();
  std::vector<ClipRange> accepted;
  // A lone candidate was already tried by attempt 0, so trying it again would repeat the same set.
  if (candidates.size() >= 2) {
    for (std::size_t k = 1; k <= candidates.size(); ++k) {
      // Works on a copy so that a failed trial leaves `accepted` as it was. If B fails among A, B
      // and C, the trials are {A}, {A, B} and {A, C}, and A and C are accepted.
      std::vector<ClipRange> trial = accepted;
      trial.push_back(candidates[k - 1]);
      auto trying = attempt(partition_prefix(stem, k), trial);
      auto tried_outcome = co_await std::move(trying);
      const AutomaticBoundaryOutcome tried = ZUVO_CO_TRY(std::move(tried_outcome));
      attempts.push_back(tried.outcome);
      if (tried.passed) {
        accepted = std::move(trial);
        // The latest passing trial contains every range accepted so far, so its outcome describes
        // the whole set.
        base = tried.outcome;
      }
    }
  }
  // If no trial passed, `base` is still an empty object and carries only the status and the
  // attempts.
  base["status"] = accepted.empty() ? "needs_review" : "partial_pass";
  base["attempts"] = std::move(attempts);
  co_return AutomaticSelection{std::move(base), std::move(accepted)};
}

}  // namespace

std::vector<ClipRange> automatic_candidate_ranges(std::span<const ClipRange> ranges,
                                                  std::span<const SoundSuggestion> suggestions) {
  std::vector<ClipRange> candidates;
  for (const auto& range : ranges) {
    const auto overlapping = std::ranges::count_if(suggestions, [&](const SoundSuggestion& suggestion) {
      // Strict comparisons: a range 1 to 2 does not overlap a suggestion 2 to 3 that merely
      // touches it.
      return range.start_seconds < suggestion.end_seconds && suggestion.start_seconds < range.end_seconds;
    });
    if (overlapping == 1) candidates.push_back(range);
  }
  // A total order keeps the sort well defined even when a start is NaN.
  std::ranges::stable_sort(candidates, TotalOrderLess{}, &ClipRange::start_seconds);
  return candidates;
}

Task<Result<AutomaticSelection>> select_automatic_ranges(std::vector<ClipRange> candidates, std::string stem,
                                                         AutomaticAttempt attempt) {
  return selection_run(std::move(candidates), std::move(stem), std::move(attempt));
}

std::vector<SoundSuggestion> without_accepted_ranges(std::vector<SoundSuggestion> suggestions,
                                                     std::span<const ClipRange> accepted) {
  std::erase_if(suggestions, [&](const SoundSuggestion& suggestion) { return is_accepted(suggestion, accepted); });
  return suggestions;
}

}  // namespace zuvo
