/*
 * Decides whether an opening request may show a page, by comparing sets of event IDs taken from
 * the review, the triage entries and the presentation rows. The triage must cover the review's
 * events exactly, and its human-review entries must equal the presented rows. Only then is the
 * trigger examined: a manual one needs a valid reason, and an uncertain cleanup must also name
 * exactly the presented events, each still pending and without a removal intent. Nothing is
 * stored, and the first broken rule is the one reported.
 */
#include "video/review_handoff/review_triage.h"

#include <algorithm>
#include <variant>

#include "base/text.h"

namespace zuvo {
namespace {

// The event IDs of the presentation's rows; rows may repeat one.
Result<std::set<std::string>> presented_event_ids(const Json& presentation) {
  const auto rows = presentation.is_object() ? presentation.find("rows") : presentation.end();
  if (rows == presentation.end() || !rows->is_array()) return refusal("missing presentation rows");
  std::set<std::string> ids;
  for (const auto& row : *rows) {
    const auto id = row.is_object() ? row.find("event_id") : row.end();
    if (id == row.end() || !id->is_string()) return refusal("missing event ID");
    ids.insert(id->get<std::string>());
  }
  return ids;
}

bool needs_human(TriageDisposition disposition) {
  return disposition == TriageDisposition::needs_human_review ||
         disposition == TriageDisposition::user_requested_review;
}

Status check_uncertain_cleanup(const UncertainCleanupTrigger& trigger, const Review& review,
                               const Json& presentation) {
  ZUVO_TRY(check_trigger_reason(trigger.cleanup_request));
  ZUVO_TRY(check_trigger_reason(trigger.uncertainty));
  const std::set<std::string> named(trigger.event_ids.begin(), trigger.event_ids.end());
  // The set drops repeats, so a smaller size reveals one: e1, e1, e2 gives 2 against 3 and is
  // refused.
  if (named.empty() || named.size() != trigger.event_ids.size()) {
    return refusal("automatic review requires unique unresolved event IDs");
  }
  for (const auto& id : trigger.event_ids) {
    const bool pending = std::any_of(review.events.begin(), review.events.end(), [&](const Event& event) {
      return event.id == id && event.decision == Decision::pending;
    });
    if (!pending) return refusal("automatic review event is missing or already resolved: " + id);
    // Any removal intent for the event blocks the automatic path, even while the event is still
    // pending.
    const bool reviewed = std::any_of(review.removal_intents.begin(), review.removal_intents.end(),
                                      [&](const RemovalIntent& intent) { return intent.event_id == id; });
    if (reviewed) return refusal("previously reviewed event requires explicit manual review: " + id);
  }
  if (ZUVO_TRY(presented_event_ids(presentation)) != named) {
    return refusal("automatic review must present exactly the unresolved event IDs");
  }
  return {};
}

}  // namespace

Status check_trigger_reason(std::string_view text) {
  // Blankness is judged on the trimmed text but length on the untrimmed one, in code points rather
  // than bytes. 3,999 letters followed by two spaces count as 4,001 and are refused.
  if (trim_unicode_whitespace(text).empty() || utf8_code_points(text).size() > kMaxReasonCharacters) {
    return refusal("review trigger needs a nonempty reason of at most 4000 characters");
  }
  return {};
}

Status validate_review_triage(const OpenArgs& args, const std::set<std::string>& event_ids, const Json& presentation) {
  const bool manual = std::holds_alternative<ExplicitManualTrigger>(args.trigger.value);
  std::set<std::string> triaged;
  std::set<std::string> for_human;
  for (const auto& entry : args.triage) {
    // The insert doubles as the duplicate test, and unknown IDs never reach it, so triaged stays a
    // subset of event_ids.
    if (!event_ids.contains(entry.event_id) || !triaged.insert(entry.event_id).second) {
      return refusal("triage contains unknown or duplicate event: " + entry.event_id);
    }
    ZUVO_TRY(check_trigger_reason(entry.acoustic_evidence));
    ZUVO_TRY(check_trigger_reason(entry.rationale));
    if (entry.disposition == TriageDisposition::user_requested_review && !manual) {
      return refusal("user_requested_review requires an explicit manual request");
    }
    if (needs_human(entry.disposition)) for_human.insert(entry.event_id);
  }
  // Given that subset, a difference can only mean an event without an entry. With events e1, e2
  // and e3 and entries for e1 and e2, the request is refused.
  if (triaged != event_ids) return refusal("triage must account for every candidate; do not silently drop candidates");
  const std::set<std::string> presented = ZUVO_TRY(presented_event_ids(presentation));
  if (for_human.empty()) return refusal("no candidates need human review; do not open a page");
  // Compared as sets, so several rows may show one event, but a row for an event marked otherwise,
  // or a human-review event without a row, is refused.
  if (for_human != presented) return refusal("presentation must contain only triaged human-review candidates");
  return {};
}

Status check_review_trigger(const OpenArgs& args, const Review& review, const Json& presentation) {
  if (const auto* manual = std::get_if<ExplicitManualTrigger>(&args.trigger.value)) {
    return check_trigger_reason(manual->user_request);
  }
  if (const auto* cleanup = std::get_if<UncertainCleanupTrigger>(&args.trigger.value)) {
    return check_uncertain_cleanup(*cleanup, review, presentation);
  }
  return {};
}

Status check_open_request(const OpenArgs& args, const Review& review, const Json& presentation) {
  std::set<std::string> event_ids;
  for (const auto& event : review.events) event_ids.insert(event.id);
  ZUVO_TRY(validate_review_triage(args, event_ids, presentation));
  return check_review_trigger(args, review, presentation);
}

}  // namespace zuvo
