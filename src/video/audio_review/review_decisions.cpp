/*
 * Puts keep, remove and pending decisions on a review's events in two phases: every choice is
 * checked first, and events are written only when nothing is left to refuse. The plain path
 * changes decisions alone and may name just some of the events. The judgement path wants a choice
 * for every event, builds the changed candidates on the side and moves them in once the candidate
 * rule accepts the set.
 */
#include "video/audio_review/review_decisions.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "base/text.h"
#include "video/audio_review/candidate_rule.h"

namespace zuvo {
namespace {

const Event* find_event(const std::vector<Event>& events, const std::string& id) {
  const auto found = std::find_if(events.begin(), events.end(), [&](const Event& event) { return event.id == id; });
  return found == events.end() ? nullptr : &*found;
}

// A sample starting at 10.0 allows ranges within 10.0 to 13.0; in a source of 12.5 s the bound
// drops to 12.5.
bool inside_inspected_context(const ClipRange& range, const Event& event, double duration_seconds) {
  const double bound = std::min(event.sample_source_start_seconds + kInspectedContextSeconds, duration_seconds);
  return std::isfinite(range.start_seconds) && std::isfinite(range.end_seconds) &&
         range.start_seconds < range.end_seconds && range.start_seconds >= event.sample_source_start_seconds &&
         range.end_seconds <= bound;
}

}  // namespace

Status check_choice_ids(std::vector<Event>& events, const std::vector<Choice>& choices) {
  std::set<std::string> seen;
  for (const auto& choice : choices) {
    // An id carried by two events names neither: one choice must decide one event.
    const auto named = std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.id == choice.id; });
    if (!seen.insert(choice.id).second || named != 1) {
      return refusal("unknown or duplicate inhale ID: " + choice.id);
    }
  }
  // Any bad id has already returned above, so this pass cannot leave the events half changed.
  for (const auto& choice : choices) {
    for (auto& event : events) {
      if (event.id == choice.id) event.decision = choice.decision;
    }
  }
  return {};
}

Status validate_candidate_decisions(Review& review, const std::vector<AgentChoice>& choices) {
  if (choices.size() != review.events.size()) return refusal("assess every candidate before escalation");
  std::set<std::string> seen;
  for (const auto& choice : choices) {
    if (!seen.insert(choice.id).second || is_blank(choice.rationale)) {
      return refusal("duplicate ID or missing investigation rationale");
    }
    const Event* event = find_event(review.events, choice.id);
    if (event == nullptr) return refusal("unknown candidate");
    // A pending choice may come with or without a range; with one, the event's bounds move while
    // its decision stays open.
    if (choice.range) {
      if (choice.decision == Decision::keep) return refusal("keep decisions cannot supply a range");
      if (!inside_inspected_context(*choice.range, *event, review.duration_seconds)) {
        return refusal("range must be inside inspected sample context");
      }
    } else if (choice.decision == Decision::remove) {
      return refusal("removal requires exact contextual boundaries");
    }
  }

  // Counts match and ids are unique and known, so every event has exactly one choice.
  const auto choice_for = [&](const Event& event) -> const AgentChoice& {
    return *std::find_if(choices.begin(), choices.end(), [&](const AgentChoice& c) { return c.id == event.id; });
  };
  std::vector<Candidate> proposed;
  proposed.reserve(review.events.size());
  // Built in event order, not choice order, because the last loop pairs candidates with events by
  // index. The evidence text is kept even where the bounds change.
  for (const auto& event : review.events) {
    Candidate candidate = event.candidate;
    if (const auto& range = choice_for(event).range) {
      candidate.start_seconds = range->start_seconds;
      candidate.end_seconds = range->end_seconds;
    }
    proposed.push_back(std::move(candidate));
  }
  // The rule sees unchanged candidates as well as moved ones, and runs before the first write to
  // the review.
  ZUVO_TRY(check_candidate_ranges(proposed, review.duration_seconds));

  for (std::size_t i = 0; i < review.events.size(); ++i) {
    review.events[i].decision = choice_for(review.events[i]).decision;
    review.events[i].candidate = std::move(proposed[i]);
  }
  return {};
}

}  // namespace zuvo
