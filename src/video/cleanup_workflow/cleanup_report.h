// The speech cleanup's result and its two reports: the plan report written when
// the plan stops for review, and the cleanup report of a rendered cleanup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "video/acceleration/acceleration_report.h"
#include "video/args/cleanup_speech_args.h"
#include "video/args/time_range.h"
#include "video/args/video_rotation.h"
#include "video/cleanup_workflow/cleanup_check.h"
#include "video/cleanup_workflow/cleanup_event.h"
#include "video/encoding/encoder_selector.h"
#include "video/transcription_profile.h"

namespace zuvo {

// One rendered cleanup; its members are the cleanup report's keys, in order.
struct CleanupResult {
  FillerAnalysis filler_analysis;
  AccelerationReport acceleration;
  EncoderChoice encoder;
  std::string input_path;
  std::string output_path;
  std::string transcript_path;
  std::string report_path;
  std::string verification_transcript_path;
  std::string edit_prompt;
  CleanupPolicy policy;
  double input_duration_seconds = 0;
  double output_duration_seconds = 0;
  double removed_seconds = 0;
  std::uint64_t filler_removal_count = 0;
  std::uint64_t non_speech_removal_count = 0;
  std::uint64_t false_start_removal_count = 0;
  std::uint64_t shortened_silence_count = 0;
  std::uint64_t crossfade_count = 0;
  std::uint8_t crossfade_frames = 0;
  double crossfade_seconds = 0;
  double retained_silence_seconds = 0;
  std::optional<VideoRotation> rotation;
  std::vector<DetectedEvent> detected_events;
  std::vector<CleanupEvent> removals;
  std::vector<ClipRange> kept_ranges;
  std::vector<CleanupCheck> checks;
  bool needs_review = false;
};

// What a plan that stops for review records.
struct CleanupPlanReport {
  FillerAnalysis filler_analysis;
  std::string input_path;
  std::string transcript_path;
  std::string report_path;
  std::string edit_prompt;
  CleanupPolicy policy;
  std::vector<DetectedEvent> detected_events;
  std::vector<CleanupEvent> removals;
  std::vector<ClipRange> kept_ranges;
  std::vector<CleanupCheck> checks;
};

// Member writers: each adds its key to a report object, in the report's order.
void write_cleanup_policy(OrderedJson& report, const CleanupPolicy& policy);
void write_filler_analysis(OrderedJson& report, const FillerAnalysis& analysis);
void write_detected_events(OrderedJson& report, const std::vector<DetectedEvent>& events);
void write_cleanup_removals(OrderedJson& report, const std::vector<CleanupEvent>& removals);
void write_cleanup_validation(OrderedJson& report, const std::vector<CleanupCheck>& checks);

// Generic values (keys in byte order) for the cleanup workflow's tool result.
Json cleanup_validation_to_value(const std::vector<CleanupCheck>& checks);
Json cleanup_event_to_value(const CleanupEvent& event, std::optional<bool> selected_for_removal = std::nullopt);

// The 26 keys of a rendered cleanup.
OrderedJson write_cleanup_report(const CleanupResult& result);
// The same members as one generic value (keys in byte order, a number that is not finite
// as null), for the cleanup workflow's result.
Json cleanup_result_to_value(const CleanupResult& result);
// The 10 keys of a plan stopped for review.
OrderedJson write_cleanup_plan_report(const CleanupPlanReport& report);

// The details of every failed check, in order, joined with "; ".
std::string join_detail_texts(const std::vector<CleanupCheck>& checks);

}  // namespace zuvo
