// Every Beast include of the engine lives in this file: Beast is slow to compile.
#include "video/review_ui/review_http.h"

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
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

// A request head larger than this ends its connection.
constexpr std::size_t kMaxRequestHeadBytes = 16'384;
// How long the accept thread rests after a transient failure (descriptors exhausted...).
constexpr std::chrono::milliseconds kAcceptRetryPause{50};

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

struct ReviewConnection {
  // The context outlives the socket, also in a response thread that ends after the listener.
  std::shared_ptr<boost::asio::io_context> io;
  tcp::socket socket;
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool close = false;
  bool stopping = false;
  std::atomic<bool> done{false};

  explicit ReviewConnection(std::shared_ptr<boost::asio::io_context> context, tcp::socket accepted)
      : io(std::move(context)), socket(std::move(accepted)) {}

  void shut_down() {
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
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

ResponseBody::ResponseBody(std::string text)
    : owner_(std::make_shared<const std::string>(std::move(text))), view_(*owner_) {}

ResponseBody::ResponseBody(std::shared_ptr<const std::string> owner, std::size_t offset, std::size_t length)
    : owner_(std::move(owner)), view_(std::string_view(*owner_).substr(offset, length)) {}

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

bool ReviewExchange::write(std::string_view head, std::string_view body) {
  const std::array buffers = {boost::asio::buffer(head.data(), head.size()),
                              boost::asio::buffer(body.data(), body.size())};
  boost::system::error_code failure;
  boost::asio::write(connection_->socket, buffers, failure);
  return !failure;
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
  const bool written = exchange->write(head, body.bytes());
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
    // A failed write (the client went away) changes nothing for the server.
    const bool written = exchange->write(response_head(status, headers, body.bytes().size()), body.bytes());
    exchange->finish(!written);
    return;
  }
  if (!take_response_slot()) {
    constexpr std::string_view kBusy = "Too many active audio downloads; close an unused player and retry";
    const bool written =
        exchange->write(response_head(503, {{"Content-Type", "text/plain; charset=UTF-8"}}, kBusy.size()), kBusy);
    exchange->finish(!written);
    return;
  }
  std::string head = response_head(status, headers, body.bytes().size());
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
    auto connection = std::make_shared<ReviewConnection>(io, std::move(socket));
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

// One request from the connection: the head, and the body only when it is a declared form
// body. None ends the connection (closed, failed, or not HTTP).
std::optional<ReadRequest> read_review_request(ReviewConnection& connection, std::string& pending) {
  boost::system::error_code failure;
  const std::size_t head_end = boost::asio::read_until(
      connection.socket, boost::asio::dynamic_buffer(pending, kMaxRequestHeadBytes), "\r\n\r\n", failure);
  if (failure) return std::nullopt;
  const std::string head = pending.substr(0, head_end);
  pending.erase(0, head_end);

  // Beast refuses a Transfer-Encoding beside a Content-Length outright; this server answers
  // it instead (the length is undeclared), so those fields are taken out before parsing.
  std::string kept;
  std::vector<HttpHeader> transfer_encodings;
  std::size_t line_start = 0;
  bool request_line = true;
  while (line_start < head.size()) {
    std::size_t line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string_view line(head.data() + line_start, line_end - line_start);
    const auto colon = line.find(':');
    if (!request_line && colon != std::string_view::npos && equals_ignore_ascii_case(line.substr(0, colon), "Transfer-Encoding")) {
      transfer_encodings.push_back({std::string(line.substr(0, colon)), std::string(trim_header_space(line.substr(colon + 1)))});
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
  read.close_after_answer = !message.keep_alive();

  read.request.form_body_declared = form_body_declared(read.request.headers);
  const std::uint64_t declared_length = parser.content_length().value_or(0);
  if (read.request.form_body_declared) {
    const auto length = static_cast<std::size_t>(declared_length);
    if (pending.size() < length) {
      boost::asio::read(connection.socket, boost::asio::dynamic_buffer(pending),
                        boost::asio::transfer_exactly(length - pending.size()), failure);
      if (failure) return std::nullopt;
    }
    read.request.body = pending.substr(0, length);
    pending.erase(0, length);
  } else if (!transfer_encodings.empty() || declared_length > 0) {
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
    std::unique_lock lock(connection->mutex);
    connection->changed.wait(lock, [&] { return connection->answered || connection->stopping; });
    if (connection->close || connection->stopping) break;
  }
  connection->shut_down();
  connection->done.store(true);
}

Result<std::unique_ptr<ReviewListener>> ReviewListener::open(ResponseThreadStarter starter,
                                                             std::shared_ptr<ReviewServerControl> control) {
  auto state = std::make_unique<State>();
  state->starter = std::move(starter);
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
