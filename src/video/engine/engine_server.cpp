#include "video/engine/engine_server.h"

#include <algorithm>

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>

#include "video/engine/embedded_texts.h"
#include "video/engine/engine_context.h"
#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

constexpr std::string_view kUnknownToolName = "unknown_tool";

Json listing_entry(const ToolRegistration& tool) {
  return Json{{"name", tool.name},
              {"description", tool.description},
              {"inputSchema", *tool.input_schema},
              {"annotations",
               {{"readOnlyHint", tool.hints.read_only},
                {"destructiveHint", tool.hints.destructive},
                {"idempotentHint", tool.hints.idempotent},
                {"openWorldHint", tool.hints.open_world}}}};
}

bool is_argument_error(const mcp::RpcError& error) {
  // The prefix without its trailing blank: "failed to deserialize parameters:".
  return error.code == mcp::kInvalidParams &&
         error.message.starts_with(kArgumentErrorPrefix.substr(0, kArgumentErrorPrefix.size() - 1));
}

bool is_cancellation(const boost::system::system_error& failure) {
  return failure.code() == asio::error::operation_aborted;
}

// Whether the client cancelled this request. The operations report a cancellation
// in their own ways (a thrown abort, an error result of kind `cancelled`, a failed
// child run); the request's own state says it for every tool.
Task<bool> request_cancelled() {
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

}  // namespace

mcp::ServerIdentity EngineServer::identity() {
  return {"kadrel", ZUVO_VERSION, std::string(instructions_text())};
}

Task<Json> EngineServer::list_tools() {
  const ToolRegistry registry = build_tool_registry();
  auto tools = registry.listed();
  std::sort(tools.begin(), tools.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  Json entries = Json::array();
  for (const auto* tool : tools) entries.push_back(listing_entry(*tool));
  co_return entries;
}

Task<mcp::ToolCallOutcome> EngineServer::call_tool(std::string name, std::optional<Json> arguments) {
  const std::string timing_name = build_tool_registry().has_route(name) ? name : std::string(kUnknownToolName);
  PerformanceReport& report = *context_->performance;
  const std::size_t record = begin_tool_call(report, timing_name);

  mcp::ToolCallOutcome outcome = mcp::RpcError{mcp::kInvalidParams, "tool not found"};
  const ToolRegistry registry = build_tool_registry();
  if (const ToolRegistration* tool = registry.find(name)) {
    RouteOutcome routed = tool->route(context_, std::move(arguments));
    if (auto* pending = std::get_if<PendingOperation>(&routed)) {
      try {
        outcome = co_await (*pending)();
      } catch (const boost::system::system_error& failure) {
        // A cancelled call never answers and its record stays open.
        if (is_cancellation(failure)) throw;
        outcome = tool_result(report, Error(std::string("internal error: ") + failure.what()));
      } catch (const std::exception& failure) {
        outcome = tool_result(report, Error(std::string("internal error: ") + failure.what()));
      }
    } else {
      outcome = std::get<mcp::RpcError>(std::move(routed));
    }
  }
  if (auto* error = std::get_if<mcp::RpcError>(&outcome); error != nullptr && is_argument_error(*error)) {
    outcome = single_text_result(error->message, true);
  }
  const auto* result = std::get_if<Json>(&outcome);
  const bool succeeded = result != nullptr && !result->value("isError", false);
  // A cancelled call never answers, so its record stays open as for a thrown cancellation.
  if (!succeeded && co_await request_cancelled()) throw boost::system::system_error(asio::error::operation_aborted);
  finish_tool_call(report, record, succeeded);
  co_return outcome;
}

}  // namespace zuvo
