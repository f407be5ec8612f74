/*
 * Builds the JSON rows a review page lists, by two routes that share presentation_row and so
 * produce the same keys. build_sound_rows labels and times rows from detector candidates and
 * transcript words. For a host-reviewed document, pending_events filters the events first,
 * pending_presentation_rows turns that subset into rows, and presentation_value wraps them with
 * the source digest.
 */
#include "video/audio_review/presentation_rows.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace zuvo {
namespace {

// The event's id serves as row id too, so a removal intent made from the row carries the same id.
// JSON has no NaN or infinity, hence finite_or_null on the times.
Json presentation_row(const Event& event, std::string label, double duration_seconds, std::string note) {
  return Json{{"duration_seconds", finite_or_null(duration_seconds)},
              {"event_id", event.id},
              {"id", event.id},
              {"label", std::move(label)},
              {"locator_seconds", nullptr},
              {"note", std::move(note)},
              {"sample_path", event.sample_path},
              {"source_start_seconds", finite_or_null(event.sample_source_start_seconds)}};
}

// The lowest confidence among the candidate words overlapping the event.
std::optional<double> lowest_overlapping_confidence(const Candidate& candidate,
                                                    std::span<const TranscriptWord> words) {
  std::optional<double> lowest;
  for (const auto& word : words) {
    // Words without a confidence are skipped, so an empty result means no scored word overlapped,
    // not a score of zero.
    if (!word.confidence) continue;
    // Both comparisons are strict: a word ending at 5.4 does not overlap a candidate starting at
    // 5.4.
    if (!(word.start_seconds < candidate.end_seconds && word.end_seconds > candidate.start_seconds)) continue;
    if (!lowest || *word.confidence < *lowest) lowest = *word.confidence;
  }
  return lowest;
}

std::string sound_row_label(const Candidate& candidate, std::span<const TranscriptWord> words) {
  const auto lowest = lowest_overlapping_confidence(candidate, words);
  if (!lowest) return "Possible requested sound";
  // A confidence of 0.4237 is shown as "42.4%". snprintf cuts the text to the buffer if a value is
  // unexpectedly long.
  char score[64];
  std::snprintf(score, sizeof score, "%.1f", *lowest * 100);
  return "Possible filler \xC2\xB7 Whisper token score " + std::string(score) + "%";
}

}  // namespace

Json build_sound_rows(std::span<const Event> events, std::span<const TranscriptWord> candidate_words,
                      double analysis_duration_seconds) {
  Json rows = Json::array();
  for (const auto& event : events) {
    const double start = event.sample_source_start_seconds;
    // With start 10 and event end 12.8, max(13, 13.55) gives a 3.55 second sample; an analysis
    // lasting 13.2 seconds shortens it to 3.2.
    const double duration =
        std::min(std::max(start + 3, event.candidate.end_seconds + 0.75), analysis_duration_seconds) - start;
    rows.push_back(presentation_row(event, sound_row_label(event.candidate, candidate_words), duration,
                                    event.candidate.evidence + std::string(kSoundRowNoteSuffix)));
  }
  return rows;
}

std::vector<Event> pending_events(std::span<const Event> events) {
  std::vector<Event> pending;
  std::ranges::copy_if(events, std::back_inserter(pending),
                       [](const Event& event) { return event.decision == Decision::pending; });
  return pending;
}

Json pending_presentation_rows(std::span<const Event> pending, double review_duration_seconds,
                               const AgentAssessment& assessment) {
  Json rows = Json::array();
  for (const auto& event : pending) {
    // Matched by id, not position, since the pending events are only a subset. An event without a
    // choice gets an empty note.
    const auto choice = std::ranges::find(assessment.choices, event.id, &AgentChoice::id);
    const std::string note = choice == assessment.choices.end() ? std::string() : choice->rationale;
    const double start = event.sample_source_start_seconds;
    rows.push_back(presentation_row(event, event.id, std::min(start + 3, review_duration_seconds) - start, note));
  }
  return rows;
}

Json presentation_value(const std::string& source_sha256, Json rows) {
  return Json{{"rows", std::move(rows)}, {"source_sha256", source_sha256}};
}

}  // namespace zuvo
