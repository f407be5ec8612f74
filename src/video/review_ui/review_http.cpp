// Every Beast include of the engine lives in this file: Beast is slow to compile.
#include "video/review_ui/review_http.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>

#include "base/async.h"
#include "base/text.h"
#include "platform/thread_name.h"
#include "video/diagnostic_line.h"
#include "video/review_ui/byte_range.h"
#include "video/review_ui/review_listener.h"
#include "video/review_ui/review_server.h"

namespace zuvo {
namespace {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

using Clock = std::chrono::steady_clock;

// A request head larger than this ends its connection.
constexpr std::size_t kMaxRequestHeadBytes = 16'384;
// How long the accept thread rests after a transient failure (descriptors exhausted...).
constexpr std::chrono::milliseconds kAcceptRetryPause{50};
// Read from the socket, and from a file body, in pieces of this size.
constexpr std::size_t kReceiveBlockBytes = 8 * 1024;
constexpr std::size_t kFileChunkBytes = 64 * 1024;
// How long a connection that ends after its answer still takes in what the client sends.
constexpr std::chrono::seconds kLingerLimit{2};

// A value for a Content-Length that the server refuses to read a body for, up to any size
// (one that overflows 64 bits included): taken out before Beast parses the head, since
// Beast drops such a request unanswered past its own limits.
bool is_oversized_length(std::string_view value) {
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const auto length = parse_unsigned_decimal(value);
  return !length || *length > kMaxFormBodyBytes;
}

std::string_view trim_header_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Failures that pass: the connection in the backlog, or a free descriptor, is there again soon.
bool is_transient_accept_failure(const boost::system::error_code& failure) {
  switch (failure.value()) {
    case EMFILE:
    case ENFILE:
    case ECONNABORTED:
    case EINTR:
    case ENOBUFS:
    case ENOMEM:
    case EPROTO:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct PendingAnswer {
  std::string head;
  ResponseBody body;
};

// One client connection. Its socket does not block: every wait on the client is a poll
// with a deadline, so a client that stops sending or reading holds only this connection's
// thread (or one response thread), and only until its limit passes.
struct ReviewConnection {
  // The context outlives the socket, also in a response thread that ends after the listener.
  std::shared_ptr<boost::asio::io_context> io;
  tcp::socket socket;
  ReviewConnectionLimits limits;
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool close = false;
  bool stopping = false;
  // An answer for the connection's thread to write.
  std::optional<PendingAnswer> answer;
  std::atomic<bool> done{false};

  ReviewConnection(std::shared_ptr<boost::asio::io_context> context, tcp::socket accepted,
                   ReviewConnectionLimits connection_limits)
      : io(std::move(context)), socket(std::move(accepted)), limits(connection_limits) {}

  void shut_down() {
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
  }

  // Ends the sending side once the last answer is out, then reads and drops what the client
  // still sends (a body the server left unread) until it closes or a short while passes:
  // closing with unread bytes would reset the connection before the client reads the answer.
  void close_after_answer() {
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    const auto deadline = Clock::now() + kLingerLimit;
    std::string dropped;
    while (receive_some(dropped, deadline)) dropped.clear();
  }

  // Until the socket can be read (POLLIN) or written (POLLOUT), or has failed or ended;
  // false when `deadline` passed first.
  bool wait_until_ready(short events, Clock::time_point deadline) {
    while (true) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{socket.native_handle(), events, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
      if (polled > 0) return true;
      if (polled < 0 && errno != EINTR) return false;
    }
  }

  // Appends what the client has sent; false when the connection ended or failed, or
  // nothing came before `deadline`.
  bool receive_some(std::string& pending, Clock::time_point deadline) {
    std::array<char, kReceiveBlockBytes> block;
    while (true) {
      boost::system::error_code failure;
      const std::size_t got = socket.read_some(boost::asio::buffer(block), failure);
      if (!failure) {
        pending.append(block.data(), got);
        return true;
      }
      if (failure != boost::asio::error::would_block && failure != boost::asio::error::try_again) return false;
      if (!wait_until_ready(POLLIN, deadline)) return false;
    }
  }

  // Writes both pieces whole; false when the connection failed or a write made no progress
  // within the stall limit.
  bool send_all(std::string_view first, std::string_view second) {
    auto deadline = Clock::now() + limits.send_stall;
    while (!first.empty() || !second.empty()) {
      const std::array buffers = {boost::asio::buffer(first.data(), first.size()),
                                  boost::asio::buffer(second.data(), second.size())};
      boost::system::error_code failure;
      std::size_t sent = socket.write_some(buffers, failure);
      if (failure) {
        if (failure != boost::asio::error::would_block && failure != boost::asio::error::try_again) return false;
        if (!wait_until_ready(POLLOUT, deadline)) return false;
        continue;
      }
      deadline = Clock::now() + limits.send_stall;
      const std::size_t from_first = std::min(sent, first.size());
      first.remove_prefix(from_first);
      second.remove_prefix(sent - from_first);
    }
    return true;
  }

  // The head, then the body: a file slice read in chunks as it goes, the first one sent
  // with the head. False when a write failed or stalled, or the file ended before the slice.
  bool send_response(std::string_view head, const ResponseBody& body) {
    if (!body.file()) return send_all(head, body.text());
    std::vector<char> chunk(kFileChunkBytes);
    std::uint64_t offset = body.offset();
    std::optional<std::uint64_t> left = body.length();
    while (!left || *left > 0) {
      const std::size_t want = left ? static_cast<std::size_t>(std::min<std::uint64_t>(*left, chunk.size())) : chunk.size();
      const ssize_t got = ::pread(body.file()->get(), chunk.data(), want, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // The end of a close-delimited body; otherwise the file shrank or failed.
        if (!left && got == 0) return send_all(head, {});
        return false;
      }
      if (!send_all(head, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return false;
      head = {};
      offset += static_cast<std::uint64_t>(got);
      if (left) *left -= static_cast<std::uint64_t>(got);
    }
    return send_all(head, {});
  }
};

std::optional<std::string_view> find_header(const ReviewRequest& request, std::string_view name) {
  for (const auto& header : request.headers) {
    if (equals_ignore_ascii_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

bool form_body_declared(const std::vector<HttpHeader>& headers) {
  ReviewRequest view;
  view.headers = headers;
  if (find_header(view, "Transfer-Encoding")) return false;
  const auto type = find_header(view, "Content-Type");
  if (!type || *type != kFormContentType) return false;
  const auto length = find_header(view, "Content-Length");
  if (!length) return false;
  // Only digits: Beast has accepted the field, but a list form ("5, 5") is not a plain length.
  if (length->empty() || length->front() == '+') return false;
  const auto bytes = parse_unsigned_decimal(*length);
  return bytes && *bytes <= kMaxFormBodyBytes;
}

ResponseBody::ResponseBody(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

ResponseBody::ResponseBody(std::shared_ptr<const platform::Fd> file, std::uint64_t offset,
                           std::optional<std::uint64_t> length)
    : file_(std::move(file)), offset_(offset), length_(length) {}

std::string response_head(unsigned status, const std::vector<HttpHeader>& headers,
                          std::optional<std::uint64_t> content_length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
  head += std::string_view(http::obsolete_reason(static_cast<http::status>(status)));
  head += "\r\n";
  for (const auto& header : headers) head += header.name + ": " + header.value + "\r\n";
  if (content_length) head += "Content-Length: " + std::to_string(*content_length) + "\r\n";
  head += "\r\n";
  return head;
}

bool ReviewExchange::write(std::string_view head, const ResponseBody& body) {
  return connection_->send_response(head, body);
}

void ReviewExchange::answer(std::string head, ResponseBody body) {
  if (finished_.exchange(true)) return;
  std::lock_guard lock(connection_->mutex);
  connection_->answer = PendingAnswer{std::move(head), std::move(body)};
  connection_->answered = true;
  connection_->close = close_after_answer_;
  connection_->changed.notify_all();
}

void ReviewExchange::finish(bool close) {
  if (finished_.exchange(true)) return;
  std::lock_guard lock(connection_->mutex);
  connection_->answered = true;
  connection_->close = close || close_after_answer_;
  connection_->changed.notify_all();
}

namespace {

// The answer of a streamed response thread; the slot goes back before the connection may
// read on, so the next request on it never meets its own slot.
void respond_on_thread(const std::shared_ptr<ReviewExchange>& exchange, const std::string& head,
                       const ResponseBody& body) {
  const bool written = exchange->write(head, body);
  give_back_response_slot();
  exchange->finish(!written);
}

}  // namespace

void send_review_response(const ReviewRequest& request, unsigned status, std::string_view content_type,
                          ResponseBody body, std::vector<HttpHeader> extra_headers) {
  const std::shared_ptr<ReviewExchange> exchange = request.exchange;
  if (!exchange) return;
  std::vector<HttpHeader> headers = {{"Content-Type", std::string(content_type)},
                                     {"Cache-Control", "no-store"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Referrer-Policy", "same-origin"},
                                     {"Content-Security-Policy", std::string(kReviewContentSecurityPolicy)}};
  for (auto& header : extra_headers) headers.push_back(std::move(header));
  if (!content_type.starts_with("audio/")) {
    // Written by the connection: a client that does not read never holds the serving loop.
    std::string head = response_head(status, headers, body.length());
    exchange->answer(std::move(head), std::move(body));
    return;
  }
  if (!take_response_slot()) {
    constexpr std::string_view kBusy = "Too many active audio downloads; close an unused player and retry";
    exchange->answer(response_head(503, {{"Content-Type", "text/plain; charset=UTF-8"}}, kBusy.size()),
                     std::string(kBusy));
    return;
  }
  std::string head = response_head(status, headers, body.length());
  const Status started = exchange->starter()(
      {kAuditionThreadName, kAuditionThreadStackBytes}, [exchange, head = std::move(head), body = std::move(body)] {
        platform::set_current_thread_name(kAuditionThreadName);
        respond_on_thread(exchange, head, body);
      });
  if (!started.ok()) {
    write_diagnostic_line("Zuvo could not start an audio response: " + started.error().single_line());
    give_back_response_slot();
    exchange->finish(true);
  }
}

ReviewRequestQueue::~ReviewRequestQueue() {
  // Requests never answered end their connections.
  for (auto& request : requests_) {
    if (request.exchange) request.exchange->finish(true);
  }
}

void ReviewRequestQueue::push(ReviewRequest request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  changed_.notify_one();
}

void ReviewRequestQueue::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::optional<ReviewRequest> ReviewRequestQueue::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !requests_.empty() || ended_; });
  if (requests_.empty()) return std::nullopt;
  ReviewRequest next = std::move(requests_.front());
  requests_.pop_front();
  return next;
}

struct ReviewListener::State {
  std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
  tcp::acceptor acceptor{*io};
  ResponseThreadStarter starter;
  ReviewConnectionLimits limits;
  std::shared_ptr<ReviewServerControl> control;
  std::thread accept_thread;
  std::mutex mutex;
  std::condition_variable stop_requested;
  bool stopping = false;
  struct Running {
    std::shared_ptr<ReviewConnection> connection;
    std::thread thread;
  };
  std::list<Running> connections;

  bool is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  void close_listening_socket() {
    // shutdown() wakes an accept() blocked on the socket; close() alone does not on Linux.
    if (acceptor.is_open()) ::shutdown(acceptor.native_handle(), SHUT_RDWR);
  }

  void reap_finished_connections() {
    std::list<Running> finished;
    {
      std::lock_guard lock(mutex);
      for (auto it = connections.begin(); it != connections.end();) {
        if (it->connection->done.load()) {
          finished.splice(finished.end(), connections, it++);
        } else {
          ++it;
        }
      }
    }
    for (auto& running : finished) running.thread.join();
  }

  void launch_connection(tcp::socket socket, ReviewRequestQueue& queue) {
    boost::system::error_code failure;
    socket.non_blocking(true, failure);
    if (failure) return;  // closed unanswered: a blocking socket could hold its thread for ever
    auto connection = std::make_shared<ReviewConnection>(io, std::move(socket), limits);
    std::lock_guard lock(mutex);
    if (stopping) return;
    try {
      std::thread thread([this, connection, &queue] { serve_connection(connection, queue); });
      connections.push_back({connection, std::move(thread)});
    } catch (const std::system_error&) {
      // No thread for this connection: it is closed unanswered, the next one may fare better.
      connection->shut_down();
    }
  }

  void accept_loop(ReviewRequestQueue& queue) {
    platform::set_current_thread_name("zuvo-review-accept");
    while (true) {
      reap_finished_connections();
      tcp::socket socket(*io);
      boost::system::error_code failure;
      acceptor.accept(socket, failure);
      if (!failure) {
        launch_connection(std::move(socket), queue);
        continue;
      }
      if (is_stopping() || (control && control->listener_closed())) break;
      if (!is_transient_accept_failure(failure)) break;
      std::unique_lock lock(mutex);
      stop_requested.wait_for(lock, kAcceptRetryPause, [&] { return stopping; });
    }
    queue.end();
  }

  void serve_connection(const std::shared_ptr<ReviewConnection>& connection, ReviewRequestQueue& queue);
};

namespace {

struct ReadRequest {
  ReviewRequest request;
  bool close_after_answer = false;
};

// The length of the next request's head in `pending` (its blank line included), read
// within the connection's limits: the idle limit for its first byte, then the request
// limit for the rest. None ends the connection (closed, failed, too slow or too large).
std::optional<std::size_t> receive_request_head(ReviewConnection& connection, std::string& pending) {
  bool started = !pending.empty();
  auto deadline = Clock::now() + (started ? connection.limits.request : connection.limits.idle);
  while (true) {
    const std::size_t blank_line = pending.find("\r\n\r\n");
    if (blank_line != std::string::npos) {
      if (blank_line + 4 > kMaxRequestHeadBytes) return std::nullopt;
      return blank_line + 4;
    }
    if (pending.size() >= kMaxRequestHeadBytes) return std::nullopt;
    if (!connection.receive_some(pending, deadline)) return std::nullopt;
    if (!started) {
      started = true;
      deadline = Clock::now() + connection.limits.request;
    }
  }
}

// One request from the connection: the head, and the body only when it is a declared form
// body. None ends the connection (closed, failed, too slow, or not HTTP).
std::optional<ReadRequest> read_review_request(ReviewConnection& connection, std::string& pending) {
  const auto head_end = receive_request_head(connection, pending);
  if (!head_end) return std::nullopt;
  const std::string head = pending.substr(0, *head_end);
  pending.erase(0, *head_end);

  // Beast refuses a Transfer-Encoding beside a Content-Length outright, and drops a request
  // whose length passes its own limits; this server answers both instead (the length is
  // undeclared, or too large for a form), so those fields are taken out before parsing.
  std::string kept;
  std::vector<HttpHeader> transfer_encodings;
  std::vector<HttpHeader> oversized_lengths;
  std::size_t line_start = 0;
  bool request_line = true;
  while (line_start < head.size()) {
    std::size_t line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string_view line(head.data() + line_start, line_end - line_start);
    const auto colon = line.find(':');
    const std::string_view name = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : trim_header_space(line.substr(colon + 1));
    if (!request_line && colon != std::string_view::npos && equals_ignore_ascii_case(name, "Transfer-Encoding")) {
      transfer_encodings.push_back({std::string(name), std::string(value)});
    } else if (!request_line && colon != std::string_view::npos && equals_ignore_ascii_case(name, "Content-Length") &&
               is_oversized_length(value)) {
      oversized_lengths.push_back({std::string(name), std::string(value)});
    } else {
      kept.append(line);
      kept.append("\r\n");
    }
    request_line = false;
    line_start = line_end + 2;
  }

  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(kMaxRequestHeadBytes));
  parser.eager(false);
  boost::system::error_code failure;
  parser.put(boost::asio::buffer(kept), failure);
  if (failure || !parser.is_header_done()) return std::nullopt;

  const auto& message = parser.get();
  ReadRequest read;
  read.request.method = std::string(message.method_string());
  read.request.target = std::string(message.target());
  for (const auto& field : message) {
    read.request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  for (auto& header : transfer_encodings) read.request.headers.push_back(std::move(header));
  for (auto& header : oversized_lengths) read.request.headers.push_back(std::move(header));
  read.close_after_answer = !message.keep_alive();

  read.request.form_body_declared = oversized_lengths.empty() && form_body_declared(read.request.headers);
  const std::uint64_t declared_length = parser.content_length().value_or(0);
  if (read.request.form_body_declared) {
    const auto length = static_cast<std::size_t>(declared_length);
    const auto deadline = Clock::now() + connection.limits.request;
    while (pending.size() < length) {
      if (!connection.receive_some(pending, deadline)) return std::nullopt;
    }
    read.request.body = pending.substr(0, length);
    pending.erase(0, length);
  } else if (!transfer_encodings.empty() || !oversized_lengths.empty() || declared_length > 0) {
    // The body stays unread, so nothing after it can be read as a request.
    read.close_after_answer = true;
  }
  return read;
}

}  // namespace

void ReviewListener::State::serve_connection(const std::shared_ptr<ReviewConnection>& connection,
                                             ReviewRequestQueue& queue) {
  platform::set_current_thread_name("zuvo-review-conn");
  std::string pending;
  while (true) {
    auto read = read_review_request(*connection, pending);
    if (!read) break;
    {
      std::lock_guard lock(connection->mutex);
      connection->answered = false;
      connection->close = false;
    }
    read->request.exchange = std::make_shared<ReviewExchange>(connection, starter, read->close_after_answer);
    queue.push(std::move(read->request));
    std::optional<PendingAnswer> answer;
    bool close = false;
    {
      std::unique_lock lock(connection->mutex);
      connection->changed.wait(lock, [&] { return connection->answered || connection->stopping; });
      if (connection->stopping) break;
      answer = std::move(connection->answer);
      connection->answer.reset();
      close = connection->close;
    }
    // A failed or stalled write ends only this connection.
    if (answer && !connection->send_response(answer->head, answer->body)) break;
    if (close) {
      connection->close_after_answer();
      break;
    }
  }
  connection->shut_down();
  connection->done.store(true);
}

Result<std::unique_ptr<ReviewListener>> ReviewListener::open(ResponseThreadStarter starter,
                                                             std::shared_ptr<ReviewServerControl> control,
                                                             ReviewConnectionLimits limits) {
  auto state = std::make_unique<State>();
  state->starter = std::move(starter);
  state->limits = limits;
  state->control = std::move(control);
  boost::system::error_code failure;
  const tcp::endpoint loopback(boost::asio::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(loopback.protocol(), failure);
  if (!failure) state->acceptor.bind(loopback, failure);
  if (!failure) state->acceptor.listen(boost::asio::socket_base::max_listen_connections, failure);
  if (failure) return Error::from_error_code(failure);
  if (state->control) state->control->attach_listener(state->acceptor.native_handle());
  return std::unique_ptr<ReviewListener>(new ReviewListener(std::move(state)));
}

ReviewListener::ReviewListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

ReviewListener::~ReviewListener() { stop(); }

std::string ReviewListener::local_host() const {
  boost::system::error_code failure;
  const auto endpoint = state_->acceptor.local_endpoint(failure);
  return "127.0.0.1:" + std::to_string(failure ? 0 : endpoint.port());
}

void ReviewListener::start(ReviewRequestQueue& queue) {
  state_->accept_thread = std::thread([this, &queue] { state_->accept_loop(queue); });
}

void ReviewListener::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->stop_requested.notify_all();
  }
  if (state_->control) state_->control->detach_listener();
  state_->close_listening_socket();
  if (state_->accept_thread.joinable()) state_->accept_thread.join();
  std::list<State::Running> connections;
  {
    std::lock_guard lock(state_->mutex);
    connections.swap(state_->connections);
  }
  for (auto& running : connections) {
    {
      std::lock_guard lock(running.connection->mutex);
      running.connection->stopping = true;
      running.connection->changed.notify_all();
    }
    running.connection->shut_down();
  }
  for (auto& running : connections) running.thread.join();
  boost::system::error_code ignored;
  state_->acceptor.close(ignored);
}

void ReviewServerControl::close_listener() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (listener_fd_ >= 0) ::shutdown(listener_fd_, SHUT_RDWR);
}

bool ReviewServerControl::attach_listener(int listener_fd) {
  std::lock_guard lock(mutex_);
  listener_fd_ = listener_fd;
  if (closed_) ::shutdown(listener_fd_, SHUT_RDWR);
  return !closed_;
}

void ReviewServerControl::detach_listener() {
  std::lock_guard lock(mutex_);
  listener_fd_ = -1;
}

bool ReviewServerControl::listener_closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace zuvo
