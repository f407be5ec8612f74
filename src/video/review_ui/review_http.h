// The review server's HTTP layer as the rest of the server sees it: complete requests
// handed over one at a time, and answers carrying the fixed security headers. Beast
// stays inside review_http.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A response body: owned text, or a slice of shared bytes (a sample) that stays alive
// as long as the response.
class ResponseBody {
 public:
  ResponseBody() = default;
  ResponseBody(std::string text);
  ResponseBody(const char* text) : ResponseBody(std::string(text)) {}
  ResponseBody(std::shared_ptr<const std::string> owner, std::size_t offset, std::size_t length);

  std::string_view bytes() const { return view_; }

 private:
  std::shared_ptr<const std::string> owner_;
  std::string_view view_;
};

// The fixed Content-Security-Policy of every answer that carries the fixed headers.
inline constexpr std::string_view kReviewContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "connect-src 'self'; media-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Answers with Content-Type, Cache-Control "no-store", X-Content-Type-Options "nosniff",
// Referrer-Policy "same-origin", the Content-Security-Policy above, then `extra_headers`.
// An "audio/" type is streamed on a response thread under the response limit (or answered
// 503, or dropped when the thread cannot start); anything else is written at once, and a
// write failure is ignored.
void send_review_response(const ReviewRequest& request, unsigned status, std::string_view content_type,
                          ResponseBody body, std::vector<HttpHeader> extra_headers = {});

}  // namespace zuvo
