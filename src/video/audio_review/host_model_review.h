// The host model's step between the analysis and a person: "open_analysis" hands it
// the analysed review as evidence (nothing opens, nothing is written), "agent_decide"
// records its judgment of every event as a new revision and sends only what stays
// pending on to the review page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/open_args.h"
#include "video/args/review_args.h"

namespace zuvo {

struct EngineContext;
class ArtifactReservation;

inline constexpr std::size_t kMaxAnalysisReportBytes = 10'000'000;
inline constexpr std::string_view kAnalysisReportRefusal = "invalid engine analysis report path or size";

// What a report's members say: either a finished analysis without candidates (its
// `result`, returned unchanged) or a ready one (its hand-off and its source digest).
struct AnalysisReportReading {
  std::optional<Json> unchanged_result;
  std::optional<OpenArgs> open_arguments;
  std::optional<std::string> source_sha256;
};

// The accepted `algorithm`, then the `result`'s `status`: "no_review_candidates",
// "review_ready" (its `open_arguments` read as `OpenArgs`) or "analysis is not ready".
Result<AnalysisReportReading> read_analysis_report(const Json& report);

// The name with every trailing ".json" removed.
std::string strip_json_suffix(std::string_view name);

// The evidence package of an analysis report; writes nothing.
Result<Json> open_analysis(const EngineContext& context, const OpenAnalysisRequest& request);

// The host's judgments as a revision at the reserved path, then the cut arguments or,
// for pending events, a presentation of only those and the hand-off arguments.
Result<Json> agent_decide(const EngineContext& context, ArtifactReservation& reservation,
                          const AgentDecideRequest& request);

}  // namespace zuvo
