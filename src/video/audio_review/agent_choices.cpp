/*
 * Turns an optional host assessment into JSON through the generic record conversion.
 */
#include "video/audio_review/agent_choices.h"

namespace zuvo {

Json agent_assessment_to_value(const std::optional<AgentAssessment>& assessment) {
  return generic_value_of(assessment);
}

}  // namespace zuvo
