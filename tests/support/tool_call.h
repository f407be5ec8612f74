// Calls one tool the way the MCP server does: its route reads the arguments,
// the pending operation runs, and the tool result comes back.
#pragma once

#include <string>
#include <variant>

#include "base/json.h"
#include "support/test_engine.h"
#include "video/tool_registry.h"

namespace zuvo::testing {

struct ToolAnswer {
  bool is_error = false;
  // The first text content, as the client reads it.
  std::string text;
};

inline ToolAnswer call_tool(TestEngine& engine, const ToolRegistration& tool, const Json& arguments) {
  const auto context = std::make_shared<const EngineContext>(engine.context());
  auto routed = tool.route(context, arguments);
  if (auto* error = std::get_if<mcp::RpcError>(&routed)) return {true, error->message};
  const Json result = engine.run(std::get<PendingOperation>(routed)());
  return {result.value("isError", false), result["content"][0]["text"].get<std::string>()};
}

}  // namespace zuvo::testing
