/*
 * Checks a candidate list in one pass, and collects the candidates back out of events. The check
 * carries the previous end forward from 0, so one comparison covers order, overlap and negative
 * starts. It stops at the first failure, with a message that does not say which candidate failed.
 */
#include "video/audio_review/candidate_rule.h"

#include <cmath>

#include "base/text.h"

namespace zuvo {

Status check_candidate_ranges(const std::vector<Candidate>& candidates, double duration_seconds) {
  if (candidates.size() > kMaxReviewCandidates) {
    return Error("at most 100 candidates per review; nothing is silently truncated", ErrorKind::invalid_input);
  }
  double previous_end = 0;
  for (const auto& candidate : candidates) {
    // Stated as what passes, so a NaN anywhere fails.
    const bool in_order = std::isfinite(candidate.start_seconds) && candidate.start_seconds >= previous_end &&
                          std::isfinite(candidate.end_seconds) && candidate.end_seconds > candidate.start_seconds &&
                          candidate.end_seconds <= duration_seconds;
    // Bad ranges and blank evidence share one error.
    if (!in_order || is_blank(candidate.evidence)) {
      return Error("candidates require ordered non-overlapping source ranges and audio evidence",
                   ErrorKind::invalid_input);
    }
    // After 1 to 2, a start of 2 passes and 1.9 fails.
    previous_end = candidate.end_seconds;
  }
  return {};
}

std::vector<Candidate> review_candidates(const std::vector<Event>& events) {
  std::vector<Candidate> out;
  out.reserve(events.size());
  // Copies each candidate, so the events stay whole.
  for (const auto& event : events) out.push_back(event.candidate);
  return out;
}

}  // namespace zuvo
