// JSON-RPC 2.0 messages as MCP frames them: one compact JSON object per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"

namespace zuvo::mcp {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

struct RpcError {
  int code = kInternalError;
  std::string message;
};

struct Request {
  Json id;  // a string or an integer
  std::string method;
  Json params;  // null when absent
};

struct Notification {
  std::string method;
  Json params;
};

// A response or anything else the server does not act on.
struct Ignored {};

// A message that cannot be served; answered with `error` under `id` (null when unknown).
struct Malformed {
  Json id;
  RpcError error;
};

using Incoming = std::variant<Request, Notification, Ignored, Malformed>;

// Classifies one line of input.
Incoming parse_message(std::string_view line);

// Compact lines, without the trailing line break.
std::string result_line(const Json& id, const Json& result);
std::string error_line(const Json& id, const RpcError& error);

// A key under which a request id can be looked up ("s:abc", "n:7").
std::string id_key(const Json& id);

}  // namespace zuvo::mcp
