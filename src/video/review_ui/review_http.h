// The review server's HTTP layer as the rest of the server sees it: complete requests
// handed over one at a time, and answers carrying the fixed security headers. Beast
// stays inside review_http.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace zuvo {

struct HttpHeader {
  std::string name;
  std::string value;
};

// The connection a request came on: the one who answers it writes there, and the
// connection reads its next request only after that answer.
class ReviewExchange;

inline constexpr std::size_t kMaxFormBodyBytes = 16'384;
inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

struct ReviewRequest {
  std::string method;
  // As sent in the request line, query included.
  std::string target;
  // In the order sent.
  std::vector<HttpHeader> headers;
  // Read only for a POST that passed the transport checks (see `form_body_declared`).
  std::string body;
  // Content-Type exactly the form type, a Content-Length of at most 16,384 and no
  // Transfer-Encoding (which makes the length undeclared, even beside a Content-Length).
  bool form_body_declared = false;
  std::shared_ptr<ReviewExchange> exchange;
};

// The first header whose name equals `name` with ASCII letters folded to lower case.
std::optional<std::string_view> find_header(const ReviewRequest& request, std::string_view name);

// Whether the request's own headers (before any body is read) declare a form body the
// server will read: the exact form type, a Content-Length of at most 16,384, no
// Transfer-Encoding.
bool form_body_declared(const std::vector<HttpHeader>& headers);

// Connections open at once, whatever the clients do. A new one past it takes the place of
// the connection that has waited longest on its client (idle between requests, or stuck
// reading or writing); when every connection stays busy with the server for a second, it
// is answered 503 with this text and closed.
inline constexpr std::size_t kMaxOpenConnections = 64;
inline constexpr std::string_view kTooManyConnectionsMessage = "Too many open connections; retry shortly";

// How long a connection may keep the server waiting on it. Generous for a slow
// browser; what passes them is a client that stopped reading or sending.
// From one answer (or the connection's start) to the first byte of the next request.
inline constexpr std::chrono::milliseconds kIdleConnectionLimit{std::chrono::seconds(60)};
// From a request's first byte to the end of its head, and from there to the end of a form body.
inline constexpr std::chrono::milliseconds kRequestArrivalLimit{std::chrono::seconds(30)};
// A write to the client that makes no progress for this long ends the connection.
inline constexpr std::chrono::milliseconds kSendStallLimit{std::chrono::seconds(60)};
// A whole response may take this long plus its length at the slowest rate: a client that
// reads a trickle loses its connection (and its audio slot), while a phone on a bad link
// still fetches a 10 MB sample (22 minutes allowed).
inline constexpr std::chrono::milliseconds kResponseGrace{std::chrono::seconds(60)};
inline constexpr std::uint64_t kSlowestResponseBytesPerSecond = 8 * 1024;

struct ReviewConnectionLimits {
  std::chrono::milliseconds idle = kIdleConnectionLimit;
  std::chrono::milliseconds request = kRequestArrivalLimit;
  std::chrono::milliseconds send_stall = kSendStallLimit;
  std::chrono::milliseconds response_grace = kResponseGrace;
  std::uint64_t slowest_response_bytes_per_second = kSlowestResponseBytesPerSecond;
  std::size_t max_open_connections = kMaxOpenConnections;
};

// A response body: owned text, or a slice of an open file (a sample, the result) that is
// read in chunks as it is written, so no answer holds a whole file in memory.
class ResponseBody {
 public:
  ResponseBody() = default;
  ResponseBody(std::string text);
  ResponseBody(const char* text) : ResponseBody(std::string(text)) {}
  // `length` none: up to the file's end, a body whose length is not declared.
  ResponseBody(std::shared_ptr<const platform::Fd> file, std::uint64_t offset, std::optional<std::uint64_t> length);

  // Empty for a file slice.
  std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  const std::shared_ptr<const platform::Fd>& file() const { return file_; }
  std::uint64_t offset() const { return offset_; }
  std::optional<std::uint64_t> length() const { return file_ ? length_ : std::optional<std::uint64_t>(text().size()); }

 private:
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<const platform::Fd> file_;
  std::uint64_t offset_ = 0;
  std::optional<std::uint64_t> length_;
};

// The fixed Content-Security-Policy of every answer that carries the fixed headers.
inline constexpr std::string_view kReviewContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "connect-src 'self'; media-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Answers with Content-Type, Cache-Control "no-store", X-Content-Type-Options "nosniff",
// Referrer-Policy "same-origin", the Content-Security-Policy above, then `extra_headers`.
// An "audio/" type is streamed on a response thread under the response limit (or answered
// 503, or dropped when the thread cannot start); anything else is handed to the request's
// connection, which writes it while the serving loop goes on, and a write failure only ends
// that connection.
void send_review_response(const ReviewRequest& request, unsigned status, std::string_view content_type,
                          ResponseBody body, std::vector<HttpHeader> extra_headers = {});

}  // namespace zuvo
