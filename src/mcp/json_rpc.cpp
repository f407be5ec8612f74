#include "mcp/json_rpc.h"

namespace zuvo::mcp {
namespace {

bool is_valid_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace

Incoming parse_message(std::string_view line) {
  // The shared reader refuses nesting deeper than kMaxJsonDepth before any value is
  // built, so nothing below (or in a tool) recurses deeply over a hostile line.
  auto parsed = parse_json(line);
  if (!parsed.ok()) return Malformed{nullptr, {kParseError, "Parse error"}};
  Json message = std::move(parsed).value();
  if (!message.is_object()) return Malformed{nullptr, {kInvalidRequest, "Invalid Request"}};

  const auto id = message.find("id");
  const bool has_id = id != message.end();
  const Json reply_id = has_id && is_valid_id(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") return Malformed{reply_id, {kInvalidRequest, "Invalid Request"}};

  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of ours; the server sends none.
    if (message.contains("result") || message.contains("error")) return Ignored{};
    return Malformed{reply_id, {kInvalidRequest, "Invalid Request"}};
  }
  if (!method->is_string()) return Malformed{reply_id, {kInvalidRequest, "Invalid Request"}};

  // Moved, never copied: the arguments of a call may be large.
  Json params;
  if (const auto found = message.find("params"); found != message.end()) params = std::move(*found);
  if (!params.is_null() && !params.is_object()) {
    if (!has_id) return Ignored{};
    return Malformed{reply_id, {kInvalidParams, "Invalid params"}};
  }
  if (!has_id) return Notification{method->get<std::string>(), std::move(params)};
  if (!is_valid_id(*id)) return Malformed{nullptr, {kInvalidRequest, "Invalid Request"}};
  return Request{std::move(*id), method->get<std::string>(), std::move(params)};
}

std::string result_line(const Json& id, const Json& result) {
  return to_compact_json(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string error_line(const Json& id, const RpcError& error) {
  return to_compact_json(
      Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", error.code}, {"message", error.message}}}});
}

std::string id_key(const Json& id) { return (id.is_string() ? "s:" : "n:") + (id.is_string() ? id.get<std::string>() : id.dump()); }

}  // namespace zuvo::mcp
