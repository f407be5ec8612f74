// Calls one tool the way the MCP server does: its route reads the arguments,
// the pending operation runs, and the tool result comes back.
#pragma once

#include <string>
#include <variant>

#include "base/json.h"
#include "support/test_engine.h"
#include "video/engine/tool_registry.h"

namespace zuvo::testing {

struct ToolAnswer {
  bool is_error = false;
  // The first text content, as the client reads it.
  std::string text;
};

// Against a changed copy of the engine's context (a stand-in program, say).
inline ToolAnswer call_tool_in(TestEngine& engine, EngineContext context, const ToolRegistration& tool,
                               const Json& arguments) {
  auto routed = tool.route(std::make_shared<const EngineContext>(std::move(context)), arguments);
  if (auto* error = std::get_if<mcp::RpcError>(&routed)) return {true, error->message};
  const Json result = engine.run(std::get<PendingOperation>(routed)());
  return {result.value("isError", false), result["content"][0]["text"].get<std::string>()};
}

// Against the engine's own context.
inline ToolAnswer call_tool(TestEngine& engine, const ToolRegistration& tool, const Json& arguments) {
  return call_tool_in(engine, engine.context(), tool, arguments);
}

}  // namespace zuvo::testing
