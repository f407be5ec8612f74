// The engine's command line: nothing for the MCP server, or one of the three
// review child modes.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace zuvo {

inline constexpr std::string_view kUsage =
    "usage: --review-ui <review.json> <presentation.json> [--handoff [--auto-render]]; --resume-review-ui <session> "
    "<presentation.json> [--auto-render]; --continue-review <session>";

struct McpMode {};
struct ReviewPageMode {
  std::string review;
  std::string presentation;
  bool handoff = false;
  bool auto_render = false;
};
struct ResumeMode {
  std::string session;
  std::string presentation;
  bool auto_render = false;
};
struct ContinuationMode {
  std::string session;
};

using EngineMode = std::variant<McpMode, ReviewPageMode, ResumeMode, ContinuationMode>;

// Whole, case-sensitive texts by count and position; anything else is the usage error.
Result<EngineMode> select_mode(const std::vector<std::string>& args);

}  // namespace zuvo
