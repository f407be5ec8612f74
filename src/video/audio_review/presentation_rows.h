// The rows of a presentation file, the review page's list of events to judge, as
// the sound analysis and the host-model review write them: generic objects with
// exactly the keys of a `Row`.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "video/audio_review/agent_choices.h"
#include "video/audio_review/review_events.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

inline constexpr std::string_view kSoundRowNoteSuffix =
    " Merged suggestions display the lowest token score. Adjust the highlight; no automatic removal.";

// One row per event, in order. A filler candidate word (with a confidence) overlapping the
// event gives the label its lowest token score; the duration is the event's contextual
// sample: min(max(sample start + 3, event end + 0.75), analysis duration) - sample start.
Json build_sound_rows(std::span<const Event> events, std::span<const TranscriptWord> candidate_words,
                      double analysis_duration_seconds);

// The events still pending, in order.
std::vector<Event> pending_events(std::span<const Event> events);

// One row per pending event, labelled by its id, with the host's rationale as its note;
// the duration is min(sample start + 3, review duration) - sample start.
Json pending_presentation_rows(std::span<const Event> pending, double review_duration_seconds,
                               const AgentAssessment& assessment);

// The presentation file's value: {source_sha256, rows}.
Json presentation_value(const std::string& source_sha256, Json rows);

}  // namespace zuvo
