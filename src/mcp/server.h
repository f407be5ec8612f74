// The MCP server side over two file descriptors (standard input and output):
// framing, the initialize handshake with version negotiation, ping, the
// default answers for what the engine does not serve, cancellation notices,
// and one task per request. The engine supplies the tools through `Handler`.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "mcp/json_rpc.h"

namespace zuvo::mcp {

inline constexpr std::string_view kLatestProtocolVersion = "2025-11-25";

// A tools/call result object, or a JSON-RPC error.
using ToolCallOutcome = std::variant<Json, RpcError>;

class Handler {
 public:
  virtual ~Handler() = default;
  // The entries of "tools/list", in the order they are to be listed.
  virtual Task<Json> list_tools() = 0;
  // Runs in the request's own task; a cancelled call never answers.
  virtual Task<ToolCallOutcome> call_tool(std::string name, std::optional<Json> arguments) = 0;
};

struct ServerIdentity {
  std::string name;
  std::string version;
  std::string instructions;
};

// Serves one session until the input ends, the output breaks or one of `stop_signals`
// arrives (success), or fails with "connection closed: initialize request" when the
// input ends before an initialize request. However it ends, running calls are cancelled
// and awaited first.
Task<Status> serve(Handler& handler, ServerIdentity identity, int input_fd, int output_fd,
                   std::vector<int> stop_signals = {});

// The version answered for the client's requested one.
std::string negotiate_protocol_version(const Json& requested);

}  // namespace zuvo::mcp
