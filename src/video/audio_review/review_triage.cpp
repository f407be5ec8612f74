/*
 * Fills the arguments that hand a review over to a person, either from a fresh analysis or from
 * the host's judgements. Both builders name the events to be judged in the trigger and account for
 * events in the triage list; the result can then be turned into JSON for the host.
 */
#include "video/audio_review/review_triage.h"

namespace zuvo {
namespace {

std::vector<std::string> event_ids_of(std::span<const Event> events) {
  std::vector<std::string> ids;
  for (const auto& event : events) ids.push_back(event.id);
  return ids;
}

}  // namespace

OpenArgs analysis_open_arguments(std::string review_path, std::string presentation_path,
                                 const std::string& user_request, std::span<const Event> events) {
  OpenArgs args;
  args.review_path = std::move(review_path);
  args.presentation_path = std::move(presentation_path);
  args.trigger.value =
      UncertainCleanupTrigger{user_request, event_ids_of(events), std::string(kAnalysisUncertainty)};
  // Runs over the same span as the trigger's ids, so both name the same events in the same order.
  for (const auto& event : events) {
    args.triage.push_back({event.id, TriageDisposition::needs_human_review, event.candidate.evidence,
                           std::string(kAnalysisTriageRationale)});
  }
  return args;
}

std::vector<CandidateTriage> build_event_dispositions(std::span<const AgentChoice> choices) {
  std::vector<CandidateTriage> triage;
  for (const auto& choice : choices) {
    // Keep and remove both become "resolved", so the entry does not tell which of them was chosen.
    const auto disposition =
        choice.decision == Decision::pending ? TriageDisposition::needs_human_review : TriageDisposition::resolved;
    triage.push_back({choice.id, disposition, choice.rationale, choice.rationale});
  }
  return triage;
}

// The trigger and the triage come from separate lists: with three choices, one of them pending,
// the trigger names one id and the triage has three entries. The caller must pass `pending`
// already filtered.
OpenArgs host_open_arguments(std::string review_path, std::string presentation_path, const std::string& user_request,
                             std::span<const Event> pending, std::span<const AgentChoice> choices) {
  OpenArgs args;
  args.review_path = std::move(review_path);
  args.presentation_path = std::move(presentation_path);
  args.trigger.value = UncertainCleanupTrigger{user_request, event_ids_of(pending), std::string(kHostUncertainty)};
  args.triage = build_event_dispositions(choices);
  return args;
}

Json hand_off_value(const OpenArgs& args) {
  Json value = open_args_value(args);
  // Erased from the JSON value, so the caller's `args` stays whole.
  value.erase("auto_render");
  return value;
}

}  // namespace zuvo
