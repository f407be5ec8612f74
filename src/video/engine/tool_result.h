// The one form in which every tool operation's outcome reaches the client.
#pragma once

#include "base/json.h"
#include "base/result.h"

namespace zuvo {

class PerformanceReport;

inline constexpr std::string_view kRetryHint = ". Correct the input and retry.";
inline constexpr std::string_view kPerformanceScope =
    "local server session; share this content-free JSON for performance support";

// A generic value or a record written in declaration order.
using OperationOutcome = Result<OrderedJson>;

// {"content": [first text, performance pointer], "isError": ...}.
Json tool_result(const PerformanceReport& report, const OperationOutcome& outcome);

// A result with one text item; used where no performance pointer belongs.
Json single_text_result(std::string text, bool is_error);

}  // namespace zuvo
