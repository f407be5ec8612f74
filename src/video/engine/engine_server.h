// The engine's MCP handler: the tool listing and the tool call, each call
// timed in the performance report.
#pragma once

#include <memory>

#include "mcp/server.h"
#include "video/engine/tool_registry.h"

namespace zuvo {

class EngineServer : public mcp::Handler {
 public:
  explicit EngineServer(SharedContext context) : context_(std::move(context)) {}

  // The name "kadrel", the engine's version and the instructions text.
  static mcp::ServerIdentity identity();

  Task<Json> list_tools() override;
  Task<mcp::ToolCallOutcome> call_tool(std::string name, std::optional<Json> arguments) override;

 private:
  SharedContext context_;
};

}  // namespace zuvo
