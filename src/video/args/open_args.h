// Arguments of `video_open_audio_review`: the review and presentation files, the
// recorded reason for opening a page, and the host's judgment of every event.
// The analysis actions hand the same record to the host as `open_arguments`.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"

namespace zuvo {

enum class TriageDisposition {
  needs_human_review,
  user_requested_review,
  not_target,
  retain,
  duplicate,
  resolved,
};

template <>
struct EnumInfo<TriageDisposition> {
  static constexpr std::string_view name = "TriageDisposition";
  static constexpr std::array<EnumValue<TriageDisposition>, 6> values{{
      {TriageDisposition::needs_human_review, "needs_human_review"},
      {TriageDisposition::user_requested_review, "user_requested_review"},
      {TriageDisposition::not_target, "not_target"},
      {TriageDisposition::retain, "retain"},
      {TriageDisposition::duplicate, "duplicate"},
      {TriageDisposition::resolved, "resolved"},
  }};
};

struct CandidateTriage {
  std::string event_id;
  TriageDisposition disposition = TriageDisposition::needs_human_review;
  std::string acoustic_evidence;
  std::string rationale;

  static constexpr bool closed = true;
  static constexpr std::string_view record_name = "CandidateTriage";
  static constexpr auto fields() {
    return std::tuple{
        field("event_id", &CandidateTriage::event_id, ""),
        field("disposition", &CandidateTriage::disposition, ""),
        field("acoustic_evidence", &CandidateTriage::acoustic_evidence,
              "Independent contextual audio evidence, not just the detector score."),
        field("rationale", &CandidateTriage::rationale,
              "Speech context, relevance to the brief, and the remaining question/reason.")};
  }
};

// Detector candidates that stayed uncertain during an authorised cleanup.
struct UncertainCleanupTrigger {
  std::string cleanup_request;
  std::vector<std::string> event_ids;
  std::string uncertainty;

  static constexpr bool closed = true;
  static constexpr std::string_view tag = "uncertain_cleanup";
  // Read through the union only; the name is what a reader's message would expect.
  static constexpr std::string_view record_name = "variant ReviewTrigger::UncertainCleanup";
  static constexpr auto fields() {
    return std::tuple{
        field("cleanup_request", &UncertainCleanupTrigger::cleanup_request,
              "Verbatim request authorizing the relevant sound cleanup, not captions."),
        field("event_ids", &UncertainCleanupTrigger::event_ids, "Only unresolved event IDs needing human judgement."),
        field("uncertainty", &UncertainCleanupTrigger::uncertainty,
              "Acoustic, semantic or boundary conflict explaining the uncertainty.")};
  }
};

// The user asked to inspect candidates.
struct ExplicitManualTrigger {
  std::string user_request;

  static constexpr bool closed = true;
  static constexpr std::string_view tag = "explicit_manual";
  static constexpr std::string_view record_name = "variant ReviewTrigger::ExplicitManual";
  static constexpr auto fields() {
    return std::tuple{field("user_request", &ExplicitManualTrigger::user_request,
                            "Verbatim user request for manual review; independent of confidence.")};
  }
};

struct ReviewTrigger {
  using Cases = std::variant<UncertainCleanupTrigger, ExplicitManualTrigger>;
  Cases value;

  static constexpr std::string_view union_name = "ReviewTrigger";
  static constexpr std::string_view tag_field = "kind";
  static constexpr std::string_view description =
      "Prompt interpretation belongs to the host; opening requires its explicit,\n"
      "recorded authorization and source-bound unresolved events, not a confidence score.";
};

struct OpenArgs {
  bool auto_render = false;
  std::string review_path;
  std::string presentation_path;
  ReviewTrigger trigger;
  std::vector<CandidateTriage> triage;

  static constexpr bool closed = true;
  static constexpr std::string_view record_name = "OpenArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("auto_render", &OpenArgs::auto_render,
              "Start source-safe validation and a clean 1x review copy after submission.\n"
              "This does not reproduce captions or other final styling.")
            .schema_default(),
        field("review_path", &OpenArgs::review_path, ""),
        field("presentation_path", &OpenArgs::presentation_path, ""),
        field("trigger", &OpenArgs::trigger, ""),
        field("triage", &OpenArgs::triage, "Assess every candidate before opening; pending is not human uncertainty.")};
  }
};

// The tool's arguments object (absent counts as empty) read into `OpenArgs`.
Result<OpenArgs> parse_open_args(const Json& arguments);

// The definitions "ReviewTrigger", "CandidateTriage" and "TriageDisposition".
Json open_args_schema_definitions();

// The generic JSON value of the record, as the analysis actions return it.
Json open_args_value(const OpenArgs& args);

}  // namespace zuvo
