// The hand-off arguments for the review page (`OpenArgs`) as the sound analysis and
// the host-model review fill them: which events a person should judge, and the
// recorded disposition of every event.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "video/args/open_args.h"
#include "video/audio_review/agent_choices.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

inline constexpr std::string_view kAnalysisUncertainty =
    "Local model evidence; identity, preference and exact boundaries require review.";
inline constexpr std::string_view kAnalysisTriageRationale =
    "Zuvo's local analysis selected this requested sound for review; it holds no automatic cut authority.";
inline constexpr std::string_view kHostUncertainty =
    "Host investigated contextual evidence; these candidates remain unresolved.";

// Every event of a fresh analysis needs a person: an "uncertain_cleanup" trigger naming all
// of them, one "needs_human_review" entry each with its candidate's evidence.
OpenArgs analysis_open_arguments(std::string review_path, std::string presentation_path,
                                 const std::string& user_request, std::span<const Event> events);

// One entry per host choice, in order: "resolved" for keep or remove, "needs_human_review"
// for pending; the rationale is both the evidence and the rationale.
std::vector<CandidateTriage> build_event_dispositions(std::span<const AgentChoice> choices);

// Only the pending events go to a person; the triage accounts for every choice.
OpenArgs host_open_arguments(std::string review_path, std::string presentation_path, const std::string& user_request,
                             std::span<const Event> pending, std::span<const AgentChoice> choices);

// The arguments as handed to the host: the record without `auto_render`, which the host
// chooses when it opens the page.
Json hand_off_value(const OpenArgs& args);

}  // namespace zuvo
