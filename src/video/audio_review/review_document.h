// The sound-review document: one JSON file per revision, bound to its source by
// SHA-256, never rewritten. Its reader, its compact and pretty writers, and its
// generic form for tool results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/agent_choices.h"
#include "video/audio_review/detection_settings.h"
#include "video/audio_review/removal_intents.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

inline constexpr std::uint8_t kReviewSchemaVersion = 1;

struct Review {
  // Only 1 is supported; the loader refuses others after reading.
  U8 schema_version{kReviewSchemaVersion};
  // The reviewed source video, workspace-relative.
  std::string input_path;
  std::string source_sha256;
  double duration_seconds = 0;
  // In source order.
  std::vector<Event> events;
  // The review document this revision was made from.
  std::optional<std::string> parent_review;
  std::optional<std::string> user_response;
  std::optional<Detection> detection;
  std::vector<RemovalIntent> removal_intents;
  // Validated automatic removal ranges; the cut removes them with the selected intents.
  std::vector<ClipRange> automatic_ranges;
  // Only in a residual review made on a cleaned baseline.
  std::optional<BaselineSource> baseline_source;
  std::optional<AgentAssessment> agent_assessment;

  static constexpr std::string_view record_name = "Review";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("schema_version", &Review::schema_version, ""),
                      field("input_path", &Review::input_path, ""),
                      field("source_sha256", &Review::source_sha256, ""),
                      field("duration_seconds", &Review::duration_seconds, ""),
                      field("events", &Review::events, ""),
                      field("parent_review", &Review::parent_review, ""),
                      field("user_response", &Review::user_response, ""),
                      field("detection", &Review::detection, ""),
                      field("removal_intents", &Review::removal_intents, "").defaulted(),
                      field("automatic_ranges", &Review::automatic_ranges, "").defaulted(),
                      field("baseline_source", &Review::baseline_source, ""),
                      field("agent_assessment", &Review::agent_assessment, "")};
  }
};

// One strict JSON document (a repeated key is refused; white space may follow it)
// read into a `Review`. Checks nothing beyond the record's form and that no two events
// share an id ("review has a duplicate event ID: " and the id).
Result<Review> read_review_document(std::string_view bytes);

// Compact, no final line break, into ".tmp" plus 6 characters beside `target`,
// fully flushed, then moved there only if the name is free.
Status write_review_document(const std::filesystem::path& target, const Review& review);

// Two-space indentation, declaration order, no final line break.
std::string review_json_text(const Review& review);
// The pretty form into an open file, as the review tool writes its revisions.
Status write_review_json(int fd, const Review& review);

// Generic values for tool results: keys in byte order, numbers that are not finite as null.
Json event_json(const std::vector<Event>& events);
Json removal_intent_json(const std::vector<RemovalIntent>& intents);
Json review_json_value(const Review& review);

}  // namespace zuvo
