// Judgements on review events: a person's plain choice (through the `decide`
// action) and the host model's recorded assessment (through `agent_decide`).
// A host judgement is kept apart from human selections and never stands for one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/time_range.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

// Only read, from the `decide` action's arguments; never stored.
struct Choice {
  std::string id;
  Decision decision = Decision::pending;

  static constexpr std::string_view record_name = "Choice";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &Choice::id, ""), field("decision", &Choice::decision, "")};
  }
};

struct AgentChoice {
  std::string id;
  Decision decision = Decision::pending;
  // On the review source's clock; required for "remove", never with "keep".
  std::optional<ClipRange> range;
  std::string rationale;
  std::vector<std::string> evidence_paths;

  static constexpr std::string_view record_name = "AgentChoice";
  static constexpr std::string_view description = "Host-model editorial judgment, distinct from a human selection.";
  static constexpr bool closed = true;
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &AgentChoice::id, ""), field("decision", &AgentChoice::decision, ""),
                      field("range", &AgentChoice::range,
                            "Required for removal; optional investigated highlight for pending review.\n"
                            "Review-source clock, inside the existing context; never approval by itself."),
                      field("rationale", &AgentChoice::rationale,
                            "What the host investigated and why it resolved or could not resolve this event."),
                      field("evidence_paths", &AgentChoice::evidence_paths,
                            "Existing workspace evidence actually inspected by the host.")};
  }
};

struct AgentAssessment {
  std::string model;
  std::string user_request;
  std::vector<AgentChoice> choices;

  static constexpr std::string_view record_name = "AgentAssessment";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("model", &AgentAssessment::model, ""),
                      field("user_request", &AgentAssessment::user_request, ""),
                      field("choices", &AgentAssessment::choices, "")};
  }
};

// The review summary's `agent_assessment`: null, or the object with keys in byte order.
Json agent_assessment_to_value(const std::optional<AgentAssessment>& assessment);

}  // namespace zuvo
