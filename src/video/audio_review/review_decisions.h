// Decisions on a review's events, checked whole before any is applied: a
// person's plain choices and the host model's judgements of every event.
#pragma once

#include <vector>

#include "base/result.h"
#include "video/audio_review/agent_choices.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

// A host's range must end within this long after its event's sample starts (the inspected context).
inline constexpr double kInspectedContextSeconds = 3.0;

// Every choice must name exactly one event, at most once; then each named event takes its
// choice's decision. On a refusal no event changes.
Status check_choice_ids(std::vector<Event>& events, const std::vector<Choice>& choices);

// One judgement per event, each with a rationale and, where it gives a range, one
// inside the event's inspected context; "remove" needs a range, "keep" allows none.
// The changed candidates must pass the candidate rule. Only then does every event
// take its choice's decision and range. On a refusal the review is unchanged.
Status validate_candidate_decisions(Review& review, const std::vector<AgentChoice>& choices);

}  // namespace zuvo
