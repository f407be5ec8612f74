// The catalogue of the engine's MCP tools: one row per tool (name,
// description, argument record, hints, operation). Listings and call routes
// are generated from the rows; an argument record's schema comes from the same
// field table its reader walks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/async.h"
#include "base/record.h"
#include "mcp/json_rpc.h"
#include "video/engine/tool_result.h"

namespace zuvo {

struct EngineContext;

struct ToolHints {
  bool read_only = false;
  bool destructive = false;
  bool idempotent = false;
  bool open_world = false;
};

inline constexpr ToolHints kReadOnlyHints{true, false, true, false};
inline constexpr ToolHints kWritingHints{false, false, false, false};
// Writes only records a repeat of the same call leaves as they are.
inline constexpr ToolHints kProgressHints{false, false, true, false};

inline constexpr std::string_view kArgumentErrorPrefix = "failed to deserialize parameters: ";

using SharedContext = std::shared_ptr<const EngineContext>;
// Yields the tool result when awaited; nothing runs before that.
using PendingOperation = std::function<Task<Json>()>;
using RouteOutcome = std::variant<PendingOperation, mcp::RpcError>;
using ToolRoute = std::function<RouteOutcome(SharedContext, std::optional<Json>)>;

struct ToolRegistration {
  std::string name;
  std::string description;
  std::shared_ptr<const Json> input_schema;
  ToolHints hints;
  ToolRoute route;
};

class ToolRegistry {
 public:
  void add(ToolRegistration registration);
  // True when the name is registered and not disabled.
  bool has_route(const std::string& name) const;
  const ToolRegistration* find(const std::string& name) const;
  // Registered and not disabled, in no particular order.
  std::vector<const ToolRegistration*> listed() const;

 private:
  std::map<std::string, ToolRegistration> tools_;
  // Nothing disables a tool today; listings and calls still consult the set.
  std::set<std::string> disabled_;
};

// All tools in registry order.
ToolRegistry build_tool_registry();

// The checked input schema of an argument record: its generated schema
// without a root title or description. Generated once per process.
template <DeclaredRecord Args>
std::shared_ptr<const Json> input_schema_of() {
  static const std::shared_ptr<const Json> schema = [] {
    Json generated = record_schema<Args>();
    const auto type = generated.find("type");
    if (type == generated.end() || *type != "object") {
      throw std::logic_error("Invalid input schema for `" + std::string(Args::record_name) +
                             "`: the root type must be \"object\"");
    }
    generated.erase("title");
    generated.erase("description");
    return std::make_shared<const Json>(std::move(generated));
  }();
  return schema;
}

template <class Args>
using ToolOperation = Task<OperationOutcome> (*)(SharedContext, Args);

// `tool_result` with the context's performance report.
Json run_operation_result(const EngineContext& context, const OperationOutcome& outcome);

// A coroutine of its own, taking its inputs by value: the pending operation
// that starts it may be gone before it ends.
template <DeclaredRecord Args>
Task<Json> run_tool_operation(ToolOperation<Args> operation, SharedContext context, Args args) {
  const OperationOutcome outcome = co_await operation(context, std::move(args));
  co_return run_operation_result(*context, outcome);
}

template <DeclaredRecord Args>
ToolRegistration make_tool(std::string_view name, std::string_view description, ToolHints hints,
                           ToolOperation<Args> operation) {
  ToolRoute route = [operation](SharedContext context, std::optional<Json> arguments) -> RouteOutcome {
    auto args = read_record<Args>(arguments.value_or(Json::object()));
    if (!args.ok()) {
      return mcp::RpcError{mcp::kInvalidParams, std::string(kArgumentErrorPrefix) + args.error().message()};
    }
    return PendingOperation([operation, context, args = std::move(args).value()] {
      return run_tool_operation<Args>(operation, context, args);
    });
  };
  return {std::string(name), std::string(description), input_schema_of<Args>(), hints, std::move(route)};
}

}  // namespace zuvo
