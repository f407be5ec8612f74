/*
 * Writes the plan and the result of a speech cleanup as JSON. Small writers build one part each,
 * and the two report functions call them in a fixed sequence, which sets the key order of the
 * ordered reports. Shared templates build the event and validation objects for both the ordered
 * and the generic JSON type, so the forms used in reports and in tool results have the same
 * members.
 */
#include "video/cleanup_workflow/cleanup_report.h"

#include <algorithm>
#include <variant>

#include "video/encoding/encoder_selection.h"

namespace zuvo {
namespace {

// The caller names the JSON type: OrderedJson for a report, Json for a tool value.
template <class J>
J cleanup_event_object(const CleanupEvent& event) {
  J object = J::object();
  object["kind"] = std::string(enum_word(event.kind));
  // The key is present even without text, so a reader can tell a sound or silence by its null.
  object["text"] = event.text ? J(*event.text) : J(nullptr);
  object["start_seconds"] = event.start_seconds;
  object["end_seconds"] = event.end_seconds;
  object["duration_seconds"] = event.duration_seconds;
  return object;
}

// The status is derived from the checks here and not passed in, so it cannot disagree with the
// list beside it. An empty list counts as passed. Details are written for passed checks as well,
// since a check can carry a note without failing.
template <class J>
J cleanup_validation_object(const std::vector<CleanupCheck>& checks) {
  const bool passed = std::ranges::all_of(checks, [](const CleanupCheck& check) { return check.passed; });
  J list = J::array();
  for (const auto& check : checks) {
    J object = J::object();
    object["kind"] = std::string(enum_word(check.kind));
    object["passed"] = check.passed;
    object["details"] = check.details;
    list.push_back(std::move(object));
  }
  J validation = J::object();
  validation["status"] = passed ? "passed" : "needs_review";
  validation["checks"] = std::move(list);
  return validation;
}

OrderedJson kept_ranges_json(const std::vector<ClipRange>& ranges) {
  OrderedJson list = OrderedJson::array();
  for (const auto& range : ranges) list.push_back(write_record(range));
  return list;
}

}  // namespace

void write_cleanup_policy(OrderedJson& report, const CleanupPolicy& policy) {
  report["policy"] = write_record(policy);
}

// Puts the state's name under status and adds the members that belong to that state.
void write_filler_analysis(OrderedJson& report, const FillerAnalysis& analysis) {
  OrderedJson object = OrderedJson::object();
  std::visit(
      [&](const auto& state) {
        using State = std::decay_t<decltype(state)>;
        // The branches are chosen at compile time because each state has its own members. The last
        // branch takes whatever the first two do not, so a new state added to the variant would be
        // reported as completed, or fail to compile if it lacks the members read there.
        if constexpr (std::is_same_v<State, FillerNotRequested>) {
          object["status"] = "not_requested";
        } else if constexpr (std::is_same_v<State, FillerUnsupportedLanguage>) {
          object["status"] = "unsupported_language";
          object["language"] = state.language;
        } else {
          object["status"] = "completed";
          object["transcript_path"] = state.transcript_path;
          object["detection"] = filler_detection_to_json(state.detection);
        }
      },
      analysis);
  report["filler_analysis"] = std::move(object);
}

// Lists events that stay in the video too; the flag added after the event's own keys tells them
// apart.
void write_detected_events(OrderedJson& report, const std::vector<DetectedEvent>& events) {
  OrderedJson list = OrderedJson::array();
  for (const auto& detected : events) {
    OrderedJson object = cleanup_event_object<OrderedJson>(detected.event);
    object["selected_for_removal"] = detected.selected_for_removal;
    list.push_back(std::move(object));
  }
  report["detected_events"] = std::move(list);
}

// No selection flag here, since being in this list already means the event is cut.
void write_cleanup_removals(OrderedJson& report, const std::vector<CleanupEvent>& removals) {
  OrderedJson list = OrderedJson::array();
  for (const auto& removal : removals) list.push_back(cleanup_event_object<OrderedJson>(removal));
  report["removals"] = std::move(list);
}

void write_cleanup_validation(OrderedJson& report, const std::vector<CleanupCheck>& checks) {
  report["validation"] = cleanup_validation_object<OrderedJson>(checks);
}

Json cleanup_validation_to_value(const std::vector<CleanupCheck>& checks) {
  return cleanup_validation_object<Json>(checks);
}

// Without a value the flag's key is left out, not written as false, so a plain removal does not
// look like an event that was kept.
Json cleanup_event_to_value(const CleanupEvent& event, std::optional<bool> selected_for_removal) {
  Json object = cleanup_event_object<Json>(event);
  if (selected_for_removal) object["selected_for_removal"] = *selected_for_removal;
  return object;
}

// The sequence of statements is the key order of the report, so moving a line changes the output.
// The result's needs_review is not written as a key of its own; a reader finds the outcome in the
// validation status.
OrderedJson write_cleanup_report(const CleanupResult& result) {
  OrderedJson report = OrderedJson::object();
  write_filler_analysis(report, result.filler_analysis);
  report["acceleration"] = acceleration_report_json(result.acceleration);
  report["encoder"] = encoder_report_json(result.encoder);
  report["input_path"] = result.input_path;
  report["output_path"] = result.output_path;
  report["transcript_path"] = result.transcript_path;
  report["report_path"] = result.report_path;
  report["verification_transcript_path"] = result.verification_transcript_path;
  report["edit_prompt"] = result.edit_prompt;
  write_cleanup_policy(report, result.policy);
  report["input_duration_seconds"] = result.input_duration_seconds;
  report["output_duration_seconds"] = result.output_duration_seconds;
  report["removed_seconds"] = result.removed_seconds;
  report["filler_removal_count"] = result.filler_removal_count;
  report["non_speech_removal_count"] = result.non_speech_removal_count;
  report["false_start_removal_count"] = result.false_start_removal_count;
  report["shortened_silence_count"] = result.shortened_silence_count;
  report["crossfade_count"] = result.crossfade_count;
  // Widened from an 8-bit type, which is usually a character type, so that it is handled as an
  // ordinary number.
  report["crossfade_frames"] = static_cast<unsigned>(result.crossfade_frames);
  report["crossfade_seconds"] = result.crossfade_seconds;
  report["retained_silence_seconds"] = result.retained_silence_seconds;
  report["rotation"] = result.rotation ? OrderedJson(std::string(enum_word(*result.rotation))) : OrderedJson(nullptr);
  write_detected_events(report, result.detected_events);
  write_cleanup_removals(report, result.removals);
  report["kept_ranges"] = kept_ranges_json(result.kept_ranges);
  write_cleanup_validation(report, result.checks);
  return report;
}

// From the report's own writer, so the two forms cannot drift apart.
Json cleanup_result_to_value(const CleanupResult& result) { return to_generic_value(write_cleanup_report(result)); }

// Shares its writers with the full report, so common keys have the same shape in both. Keys that
// describe a rendered video, such as the output path, durations and crossfades, do not appear.
OrderedJson write_cleanup_plan_report(const CleanupPlanReport& plan) {
  OrderedJson report = OrderedJson::object();
  write_filler_analysis(report, plan.filler_analysis);
  report["input_path"] = plan.input_path;
  report["transcript_path"] = plan.transcript_path;
  report["report_path"] = plan.report_path;
  report["edit_prompt"] = plan.edit_prompt;
  write_cleanup_policy(report, plan.policy);
  write_detected_events(report, plan.detected_events);
  write_cleanup_removals(report, plan.removals);
  report["kept_ranges"] = kept_ranges_json(plan.kept_ranges);
  write_cleanup_validation(report, plan.checks);
  return report;
}

// Passed checks are skipped even when they carry details, so the note on deferred candidates does
// not show up among the failures. One failed check with "a" and another with "b" and "c" give "a;
// b; c". The result is empty when nothing failed, and also when the failed checks have no details.
std::string join_detail_texts(const std::vector<CleanupCheck>& checks) {
  std::string joined;
  for (const auto& check : checks) {
    if (check.passed) continue;
    for (const auto& detail : check.details) {
      if (!joined.empty()) joined += "; ";
      joined += detail;
    }
  }
  return joined;
}

}  // namespace zuvo
