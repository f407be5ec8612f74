// Arguments of `video_review_audio_events`: one review action, named by the
// request's `action` member, and the name of the JSON artifact it writes.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "video/args/cleanup_speech_args.h"
#include "video/audio_review/agent_choices.h"
#include "video/audio_review/detection_settings.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

// A speech cleanup first, then a residual review of what it left.
struct CleanupReviewRequest {
  // Both parts are whole records of their own, and neither has a schema_default(), so a cleanup
  // request must bring a baseline and a policy.
  CleanupSpeechArgs baseline;
  SoundPolicy policy;

  // Matched against the request's action member, so the action "cleanup" selects this case. Tags
  // must differ between the cases of ReviewAction, and changing one changes what callers have to
  // send.
  static constexpr std::string_view tag = "cleanup";
  static constexpr std::string_view record_name = "Cleanup";
  static constexpr std::string_view description =
      "Experimental automatic filler cleanup with retained-speech validation.\n"
      "Only unresolved candidates remain in the source-clock review.";
  static constexpr auto fields() {
    return std::tuple{field("baseline", &CleanupReviewRequest::baseline, ""),
                      field("policy", &CleanupReviewRequest::policy, "")};
  }
};

// Has no member for candidates, so a caller cannot pass its own here; ProposeRequest is the case
// that takes them.
struct AnalyzeRequest {
  std::string input_path;
  SoundPolicy policy;

  static constexpr std::string_view tag = "analyze";
  static constexpr std::string_view record_name = "Analyze";
  static constexpr std::string_view description =
      "Run Zuvo's own local model pipeline for a review, presentation and evidence.\n"
      "Never deletes audio or accepts host-selected candidates.";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &AnalyzeRequest::input_path, ""),
                      field("policy", &AnalyzeRequest::policy, "")};
  }
};

// Carries only the path of a report, with no input_path or policy, because it works from an
// analysis whose report must already exist.
struct OpenAnalysisRequest {
  std::string report_path;

  static constexpr std::string_view tag = "open_analysis";
  static constexpr std::string_view record_name = "OpenAnalysis";
  static constexpr std::string_view description =
      "Retrieve the source-bound shortlist for host-model investigation; no browser opens.";
  static constexpr auto fields() { return std::tuple{field("report_path", &OpenAnalysisRequest::report_path, "")}; }
};

// The host model's judgments arrive here with the model's name and the user's request.
// DecideRequest is the separate case for the user's own answer, so a model's judgment is not taken
// for human approval.
struct AgentDecideRequest {
  std::string review_path;
  std::string model;
  std::string user_request;
  std::vector<AgentChoice> choices;

  static constexpr std::string_view tag = "agent_decide";
  static constexpr std::string_view record_name = "AgentDecide";
  static constexpr std::string_view description =
      "Record host Codex/Claude judgments after contextual investigation.\n"
      "Does not render or invent human approval. Only pending choices need a page.";
  static constexpr auto fields() {
    return std::tuple{field("review_path", &AgentDecideRequest::review_path, ""),
                      field("model", &AgentDecideRequest::model, ""),
                      field("user_request", &AgentDecideRequest::user_request, ""),
                      field("choices", &AgentDecideRequest::choices, "")};
  }
};

struct DetectRequest {
  std::string input_path;
  // The initialiser and schema_default() work together: a detect request with input_path alone is
  // read as conservative.
  Sensitivity sensitivity = Sensitivity::conservative;

  static constexpr std::string_view tag = "detect";
  static constexpr std::string_view record_name = "Detect";
  static constexpr std::string_view description =
      "Nominate suspected inhales acoustically; all results remain pending review.";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &DetectRequest::input_path, ""),
                      field("sensitivity", &DetectRequest::sensitivity, "").schema_default()};
  }
};

// The candidates field has no schema_default(), so its key must be present even when the list is
// empty.
struct ProposeRequest {
  std::string input_path;
  std::vector<Candidate> candidates;

  static constexpr std::string_view tag = "propose";
  static constexpr std::string_view record_name = "Propose";
  static constexpr std::string_view description =
      "Register acoustically reviewed candidate ranges, generate contextual WAVs.";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &ProposeRequest::input_path, ""),
                      field("candidates", &ProposeRequest::candidates, "")};
  }
};

// A partial answer is allowed: with events a, b and c, a choice for b alone leaves a and c as they
// were in the new revision.
struct DecideRequest {
  std::string review_path;
  std::vector<Choice> choices;
  std::string user_response;

  static constexpr std::string_view tag = "decide";
  static constexpr std::string_view record_name = "Decide";
  static constexpr std::string_view description =
      "Save explicit user choices as a new revision; unspecified IDs stay unchanged.";
  static constexpr auto fields() {
    return std::tuple{field("review_path", &DecideRequest::review_path, ""),
                      field("choices", &DecideRequest::choices, ""),
                      field("user_response", &DecideRequest::user_response, "")};
  }
};

// Internal: the cleanup workflow's request for a review with nothing to review.
// It has no tag, so no tool call can select it and no schema shows it.
struct EmptyReviewRequest {
  // With no fields() either, the record can only be built in code, which sets this path itself.
  std::string input_path;
};

struct ReviewAction {
  using Cases = std::variant<CleanupReviewRequest, AnalyzeRequest, OpenAnalysisRequest, AgentDecideRequest,
                             DetectRequest, ProposeRequest, DecideRequest, EmptyReviewRequest>;
  // A default-built variant holds its first case, so a new ReviewAction starts as a
  // CleanupReviewRequest, and code that wants another case must assign it. EmptyReviewRequest is
  // in the list so that the cleanup workflow can hand it over in the same ReviewArgs as a tool's
  // request.
  Cases value;

  static constexpr std::string_view union_name = "ReviewAction";
  static constexpr std::string_view tag_field = "action";
};

// The action sits one level down: request holds the action and that case's own keys, and
// output_name stands beside it. For example, a request with action open_analysis and report_path
// r.json, next to output_name out.json, gives an OpenAnalysisRequest in request.value.
struct ReviewArgs {
  ReviewAction request;
  std::string output_name;

  static constexpr std::string_view record_name = "ReviewArgs";
  static constexpr auto fields() {
    return std::tuple{field("request", &ReviewArgs::request, ""),
                      field("output_name", &ReviewArgs::output_name,
                            "Unique JSON filename under artifacts; revisions never overwrite history.")};
  }
};

// The tool's arguments object (absent counts as empty) read into `ReviewArgs`.
inline Result<ReviewArgs> parse_review_args(const Json& arguments) { return read_record<ReviewArgs>(arguments); }

// The JSON Schema definitions of the request: "ReviewAction" and every type it refers to.
inline Json review_action_schema() { return schema_definitions<ReviewAction>(); }

}  // namespace zuvo
