// Every Beast include of the engine lives in this file: Beast is slow to compile.
//
// One network thread serves the listener and every connection: a coroutine per connection
// owns its socket (a Beast tcp_stream whose expiry carries each limit), so the threads stay
// the same whatever the clients do, and a socket is only ever closed by its own coroutine.
// Complete requests go to the serving loop's thread; streamed answers are read from their
// files by response threads and written through the connection's coroutine.
#include "video/review_ui/review_http.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <list>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>

#include "base/async.h"
#include "base/text.h"
#include "platform/thread_name.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/review_ui/byte_range.h"
#include "video/review_ui/review_listener.h"
#include "video/review_ui/review_server.h"

namespace zuvo {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using boost::asio::ip::tcp;

using Clock = std::chrono::steady_clock;
constexpr auto kAwaitOutcome = asio::as_tuple(asio::use_awaitable);

// A request head larger than this ends its connection.
constexpr std::size_t kMaxRequestHeadBytes = 16'384;
// How long the listener rests after a transient failure (descriptors exhausted...).
constexpr std::chrono::milliseconds kAcceptRetryPause{50};
// Read from the socket in pieces of this size.
constexpr std::size_t kReceiveBlockBytes = 8 * 1024;
// A file body is read by its response thread in pieces of this size, each handed to the
// network thread and back: large pieces keep the crossings few (16 responses hold 16 MiB).
constexpr std::size_t kFileChunkBytes = 1024 * 1024;
// How long a connection that ends after its answer still takes in what the client sends.
constexpr std::chrono::seconds kLingerLimit{2};
// Newcomers refused with 503 at once: each refusal is over within its limit, and past the
// count a newcomer is closed unanswered.
constexpr std::size_t kMaxRefusalsAtOnce = 16;
constexpr std::chrono::seconds kRefusalLimit{1};
// With every connection busy with the server, a newcomer waits this long for one to finish
// its turn (most are answered within moments) before it is refused; the newcomers behind it
// wait in the listen backlog, so a page's request behind a flood is still taken in turn.
constexpr std::chrono::seconds kRoomWaitLimit{1};
constexpr std::chrono::milliseconds kRoomPollInterval{5};
// A pace far beyond any response, so a deadline's arithmetic stays defined.
constexpr double kLongestPaceSeconds = 1e9;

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

// Content-Type, then the headers every answer of the page's carries.
std::vector<HttpHeader> fixed_headers(std::string_view content_type) {
  return {{"Content-Type", std::string(content_type)},
          {"Cache-Control", "no-store"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "same-origin"},
          {"Content-Security-Policy", std::string(kReviewContentSecurityPolicy)}};
}

// Accept failures that closing a connection cures.
bool is_descriptor_shortage(const boost::system::error_code& failure) {
  return failure.value() == EMFILE || failure.value() == ENFILE || failure.value() == ENOBUFS ||
         failure.value() == ENOMEM;
}

}  // namespace

struct PendingAnswer {
  std::string head;
  std::string body;
};

// What the connection does once its request has been dealt with: write a text answer
// (none when a response thread wrote it), then read the next request or end.
struct ConnectionTurn {
  std::optional<PendingAnswer> answer;
  bool close = false;
};

// The pace a response keeps: every byte out within the grace plus its position at the
// slowest rate, counted from the response's start.
class ResponsePace {
 public:
  explicit ResponsePace(const ReviewConnectionLimits& limits) : start_(Clock::now()), limits_(limits) {}

  // When the bytes sent so far and `more` must be out.
  Clock::time_point deadline_for(std::uint64_t more) const {
    const double rate = static_cast<double>(std::max<std::uint64_t>(limits_.slowest_response_bytes_per_second, 1));
    const double seconds = std::min(static_cast<double>(sent_ + more) / rate, kLongestPaceSeconds);
    return start_ + limits_.response_grace +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  void count(std::uint64_t bytes) { sent_ += bytes; }

 private:
  Clock::time_point start_;
  ReviewConnectionLimits limits_;
  std::uint64_t sent_ = 0;
};

// One client connection, served by its coroutine on the network thread. Everything but
// the turns channel and `closed` belongs to that thread.
struct ReviewConnection {
  using Turns = asio::experimental::concurrent_channel<void(boost::system::error_code, ConnectionTurn)>;

  ReviewConnection(std::shared_ptr<asio::io_context> context, tcp::socket accepted,
                   ReviewConnectionLimits connection_limits, bool refusal)
      : io(std::move(context)), stream(std::move(accepted)), limits(connection_limits), turns(io->get_executor(), 1),
        refusing(refusal) {}

  // First, so the context outlives the stream, also in a response thread that ends after the listener.
  std::shared_ptr<asio::io_context> io;
  beast::tcp_stream stream;
  ReviewConnectionLimits limits;
  // The answer to the request handed to the serving loop, from whichever thread gave it.
  Turns turns;
  // A newcomer answered 503: neither counted against the limit nor made to give way.
  const bool refusing;
  std::string pending;
  std::array<char, kReceiveBlockBytes> block;
  // Since when the connection has waited on its client without progress.
  Clock::time_point last_progress = Clock::now();
  // What it waits for. Only a connection waiting on its client gives way to a newcomer.
  enum class Waiting : std::uint8_t {
    request,  // the client's next request
    reader,   // the client to take in its answer (or to close, after the last one)
    server,   // its answer: the request is with the serving loop or a response thread
  };
  Waiting waiting = Waiting::request;

  // Whether it could give way to a newcomer: it waits on its client, and not for a request
  // whose bytes are already here (a page's request that the network thread has yet to read).
  bool waits_on_client() {
    if (refusing || ending || waiting == Waiting::server) return false;
    boost::system::error_code failed;
    return waiting == Waiting::reader || stream.socket().available(failed) == 0;
  }
  bool ending = false;
  std::mutex mutex;
  // Set by the coroutine once it has closed the socket; response threads look before writing.
  bool closed = false;

  // Asks the coroutine to end at its next step; the coroutine closes the socket itself.
  void end_soon() {
    ending = true;
    stream.cancel();
    turns.cancel();
  }

  void close_socket() {
    std::lock_guard lock(mutex);
    closed = true;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
  }

  // Keeps the network thread running while a response thread writes through it; none once
  // the connection has ended (its coroutine, still running when this is taken, is work of
  // the context, so the thread cannot have returned).
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> hold_network_thread() {
    std::lock_guard lock(mutex);
    if (closed) return std::nullopt;
    return asio::make_work_guard(*io);
  }

  bool send_from_thread(std::string_view head, const ResponseBody& body);
};

namespace {

// Appends what the client has sent; false when the connection ended or failed, was asked to
// end, or nothing came before `deadline`.
Task<bool> receive_some(ReviewConnection& connection, Clock::time_point deadline) {
  connection.stream.expires_at(deadline);
  auto [failure, got] = co_await connection.stream.async_read_some(asio::buffer(connection.block), kAwaitOutcome);
  if (failure || connection.ending) co_return false;
  connection.pending.append(connection.block.data(), got);
  connection.last_progress = Clock::now();
  co_return true;
}

// Writes both pieces whole; false when the connection failed or was asked to end, a write
// made no progress within the stall limit, or the response fell behind its pace.
Task<bool> send_all(ReviewConnection& connection, ResponsePace& pace, std::string_view first,
                    std::string_view second) {
  while (!first.empty() || !second.empty()) {
    connection.stream.expires_at(
        std::min(Clock::now() + connection.limits.send_stall, pace.deadline_for(first.size() + second.size())));
    const std::array buffers = {asio::buffer(first.data(), first.size()), asio::buffer(second.data(), second.size())};
    auto [failure, sent] = co_await connection.stream.async_write_some(buffers, kAwaitOutcome);
    if (failure || connection.ending) co_return false;
    pace.count(sent);
    connection.last_progress = Clock::now();
    const std::size_t from_first = std::min(sent, first.size());
    first.remove_prefix(from_first);
    second.remove_prefix(sent - from_first);
  }
  co_return true;
}

// The sending side ends once the last answer is out; what the client still sends (a body
// the server left unread) is read and dropped until it closes or a short while passes:
// closing with unread bytes would reset the connection before the client reads the answer.
Task<void> linger(ReviewConnection& connection, std::chrono::steady_clock::duration limit) {
  beast::error_code ignored;
  connection.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  const auto deadline = Clock::now() + limit;
  while (true) {
    connection.pending.clear();
    auto receiving = receive_some(connection, deadline);
    if (!co_await std::move(receiving)) break;
  }
}

// The next request head's length in `pending` (its blank line included), read within the
// connection's limits: the idle limit for its first byte, then the request limit for the
// rest. None ends the connection (closed, failed, too slow or too large).
Task<std::optional<std::size_t>> receive_request_head(ReviewConnection& connection) {
  bool started = !connection.pending.empty();
  auto deadline = Clock::now() + (started ? connection.limits.request : connection.limits.idle);
  while (true) {
    const std::size_t blank_line = connection.pending.find("\r\n\r\n");
    if (blank_line != std::string::npos) {
      if (blank_line + 4 > kMaxRequestHeadBytes) co_return std::nullopt;
      co_return blank_line + 4;
    }
    if (connection.pending.size() >= kMaxRequestHeadBytes) co_return std::nullopt;
    auto receiving = receive_some(connection, deadline);
    if (!co_await std::move(receiving)) co_return std::nullopt;
    if (!started) {
      started = true;
      deadline = Clock::now() + connection.limits.request;
    }
  }
}

struct ParsedHead {
  ReviewRequest request;
  bool close_after_answer = false;
  // Bytes of form body to read before the request is complete.
  std::size_t form_body_bytes = 0;
};

// A request head as the server reads it (no I/O): none when it is not HTTP.
std::optional<ParsedHead> parse_request_head(std::string_view head) {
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
  ParsedHead read;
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
    read.form_body_bytes = static_cast<std::size_t>(declared_length);
  } else if (!transfer_encodings.empty() || !oversized_lengths.empty() || declared_length > 0) {
    // The body stays unread, so nothing after it can be read as a request.
    read.close_after_answer = true;
  }
  return read;
}

// One request from the connection: the head, and the body only when it is a declared form
// body. None ends the connection (closed, failed, too slow, or not HTTP).
Task<std::optional<ParsedHead>> read_review_request(ReviewConnection& connection) {
  auto receiving = receive_request_head(connection);
  const auto head_end = co_await std::move(receiving);
  if (!head_end) co_return std::nullopt;
  auto parsed = parse_request_head(std::string_view(connection.pending).substr(0, *head_end));
  connection.pending.erase(0, *head_end);
  if (!parsed) co_return std::nullopt;
  const std::size_t length = parsed->form_body_bytes;
  const auto deadline = Clock::now() + connection.limits.request;
  while (connection.pending.size() < length) {
    auto body_receiving = receive_some(connection, deadline);
    if (!co_await std::move(body_receiving)) co_return std::nullopt;
  }
  parsed->request.body = connection.pending.substr(0, length);
  connection.pending.erase(0, length);
  co_return parsed;
}

}  // namespace

bool ReviewConnection::send_from_thread(std::string_view head, const ResponseBody& body) {
  const auto held = hold_network_thread();
  if (!held) return false;
  ResponsePace pace(limits);
  // Each piece is written by a coroutine on the network thread, which owns the socket,
  // while this thread waits: the connection's own coroutine is waiting for this answer.
  const auto send = [&](std::string_view first, std::string_view second) {
    auto sent = std::make_shared<std::promise<bool>>();
    auto outcome = sent->get_future();
    asio::co_spawn(io->get_executor(), send_all(*this, pace, first, second),
                   [sent](std::exception_ptr failure, bool written) { sent->set_value(!failure && written); });
    return outcome.get();
  };
  if (!body.file()) return send(head, body.text());
  std::vector<char> chunk(kFileChunkBytes);
  std::uint64_t offset = body.offset();
  std::optional<std::uint64_t> left = body.length();
  while (!left || *left > 0) {
    const std::size_t want = left ? static_cast<std::size_t>(std::min<std::uint64_t>(*left, chunk.size())) : chunk.size();
    const ssize_t got = ::pread(body.file()->get(), chunk.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The end of a close-delimited body; otherwise the file shrank or failed.
      if (!left && got == 0) return send(head, {});
      return false;
    }
    if (!send(head, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return false;
    head = {};
    offset += static_cast<std::uint64_t>(got);
    if (left) *left -= static_cast<std::uint64_t>(got);
  }
  return send(head, {});
}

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
  return connection_->send_from_thread(head, body);
}

void ReviewExchange::answer(std::string head, std::string body) {
  if (finished_.exchange(true)) return;
  connection_->turns.try_send(boost::system::error_code{},
                              ConnectionTurn{PendingAnswer{std::move(head), std::move(body)}, close_after_answer_});
}

void ReviewExchange::finish(bool close) {
  if (finished_.exchange(true)) return;
  connection_->turns.try_send(boost::system::error_code{}, ConnectionTurn{std::nullopt, close || close_after_answer_});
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
  std::vector<HttpHeader> headers = fixed_headers(content_type);
  for (auto& header : extra_headers) headers.push_back(std::move(header));
  if (!content_type.starts_with("audio/")) {
    // Written by the connection: a client that does not read never holds the serving loop.
    std::string head = response_head(status, headers, body.length());
    exchange->answer(std::move(head), std::string(body.text()));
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
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
  tcp::acceptor acceptor{*io};
  asio::steady_timer retry_pause{*io};
  // Keeps the network thread running until stop(), whatever the connections do.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> running{asio::make_work_guard(*io)};
  ResponseThreadStarter starter;
  ReviewConnectionLimits limits;
  std::shared_ptr<ReviewServerControl> control;
  std::thread network_thread;
  // The rest is the network thread's.
  bool stopping = false;
  std::list<std::shared_ptr<ReviewConnection>> connections;

  // Connections that count against the limit: neither refusals nor on their way out.
  std::size_t open_connections() const {
    return static_cast<std::size_t>(std::count_if(connections.begin(), connections.end(), [](const auto& connection) {
      return !connection->refusing && !connection->ending;
    }));
  }
  std::size_t refusals() const {
    return static_cast<std::size_t>(std::count_if(connections.begin(), connections.end(),
                                                  [](const auto& connection) { return connection->refusing; }));
  }

  // Whether a newcomer can be served: below the limit, or a connection waiting on its
  // client gives way.
  bool make_room() { return open_connections() < limits.max_open_connections || shed_longest_waiting(); }

  // Ends the connection that has waited longest on its client; false when every connection
  // is busy with the server.
  bool shed_longest_waiting() {
    std::shared_ptr<ReviewConnection> longest;
    for (const auto& connection : connections) {
      if (!connection->waits_on_client()) continue;
      if (!longest || connection->last_progress < longest->last_progress) longest = connection;
    }
    if (!longest) return false;
    longest->end_soon();
    return true;
  }

  void forget(const std::shared_ptr<ReviewConnection>& connection) { connections.remove(connection); }

  void close_now() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    retry_pause.cancel();
    for (const auto& connection : connections) connection->end_soon();
    running.reset();
  }
};

namespace {

Task<void> serve_connection(ReviewListener::State& state, std::shared_ptr<ReviewConnection> connection,
                            ReviewRequestQueue& queue) {
  while (!connection->ending) {
    connection->waiting = ReviewConnection::Waiting::request;
    auto reading = read_review_request(*connection);
    auto read = co_await std::move(reading);
    if (!read || connection->ending) break;
    connection->waiting = ReviewConnection::Waiting::server;
    read->request.exchange = std::make_shared<ReviewExchange>(connection, state.starter, read->close_after_answer);
    queue.push(std::move(read->request));
    auto [failure, turn] = co_await connection->turns.async_receive(kAwaitOutcome);
    if (failure || connection->ending) break;
    connection->waiting = ReviewConnection::Waiting::reader;
    connection->last_progress = Clock::now();
    if (turn.answer) {
      ResponsePace pace(connection->limits);
      auto sending = send_all(*connection, pace, turn.answer->head, turn.answer->body);
      // A failed or stalled write ends only this connection.
      if (!co_await std::move(sending)) break;
    }
    if (turn.close) {
      auto lingering = linger(*connection, kLingerLimit);
      co_await std::move(lingering);
      break;
    }
  }
  connection->close_socket();
  state.forget(connection);
}

// 503 and the socket closed, all within a short limit, without reading the request.
Task<void> refuse_connection(ReviewListener::State& state, std::shared_ptr<ReviewConnection> connection) {
  ReviewConnectionLimits short_limits = connection->limits;
  short_limits.send_stall = kRefusalLimit;
  short_limits.response_grace = kRefusalLimit;
  ResponsePace pace(short_limits);
  const std::string head = response_head(503, fixed_headers("text/plain"), kTooManyConnectionsMessage.size());
  auto sending = send_all(*connection, pace, head, kTooManyConnectionsMessage);
  if (co_await std::move(sending)) {
    auto lingering = linger(*connection, kRefusalLimit);
    co_await std::move(lingering);
  }
  connection->close_socket();
  state.forget(connection);
}

// Waits, up to its limit, until a newcomer can be served; false when there is still no room.
Task<bool> wait_for_room(ReviewListener::State& state) {
  const auto until = Clock::now() + kRoomWaitLimit;
  while (!state.stopping) {
    if (state.make_room()) co_return true;
    if (Clock::now() >= until) break;
    state.retry_pause.expires_after(kRoomPollInterval);
    co_await state.retry_pause.async_wait(kAwaitOutcome);
  }
  co_return false;
}

// A new connection served, or refused when the limit is reached and none gives way.
void admit(ReviewListener::State& state, tcp::socket socket, bool room, ReviewRequestQueue& queue) {
  if (!room && state.refusals() >= kMaxRefusalsAtOnce) return;  // closed unanswered with its socket
  auto connection = std::make_shared<ReviewConnection>(state.io, std::move(socket), state.limits, !room);
  state.connections.push_back(connection);
  asio::co_spawn(state.io->get_executor(),
                 room ? serve_connection(state, connection, queue) : refuse_connection(state, connection),
                 [](std::exception_ptr failure) {
                   if (failure) write_diagnostic_line("Zuvo review connection failed unexpectedly");
                 });
}

Task<void> accept_loop(ReviewListener::State& state, ReviewRequestQueue& queue) {
  while (!state.stopping) {
    auto [failure, socket] = co_await state.acceptor.async_accept(kAwaitOutcome);
    if (!failure) {
      auto waiting = wait_for_room(state);
      const bool room = co_await std::move(waiting);
      // Stopping: the socket closes here, with its only owner.
      if (state.stopping) break;
      admit(state, std::move(socket), room, queue);
      continue;
    }
    if (state.stopping || (state.control && state.control->listener_closed())) break;
    if (!is_transient_accept_failure(failure)) break;
    // Out of descriptors: a connection waiting on its client gives its own back. Either way
    // the listener rests a moment rather than retrying at once.
    if (is_descriptor_shortage(failure)) state.shed_longest_waiting();
    state.retry_pause.expires_after(kAcceptRetryPause);
    co_await state.retry_pause.async_wait(kAwaitOutcome);
  }
  queue.end();
}

}  // namespace

Result<std::unique_ptr<ReviewListener>> ReviewListener::open(ResponseThreadStarter starter,
                                                             std::shared_ptr<ReviewServerControl> control,
                                                             ReviewConnectionLimits limits) {
  auto state = std::make_shared<State>();
  state->starter = std::move(starter);
  state->limits = limits;
  state->control = std::move(control);
  boost::system::error_code failure;
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(loopback.protocol(), failure);
  if (!failure) state->acceptor.bind(loopback, failure);
  if (!failure) state->acceptor.listen(asio::socket_base::max_listen_connections, failure);
  if (failure) return Error::from_error_code(failure);
  if (state->control) {
    // Closed on the network thread, which owns the listener. The handler holds no reference:
    // one left unrun when the thread has ended must not keep the state alive.
    std::weak_ptr<State> weak = state;
    state->control->attach_listener([weak] {
      if (const auto held = weak.lock()) asio::post(*held->io, [raw = held.get()] { raw->close_now(); });
    });
  }
  return std::unique_ptr<ReviewListener>(new ReviewListener(std::move(state)));
}

ReviewListener::ReviewListener(std::shared_ptr<State> state) : state_(std::move(state)) {}

ReviewListener::~ReviewListener() { stop(); }

std::string ReviewListener::local_host() const {
  boost::system::error_code failure;
  const auto endpoint = state_->acceptor.local_endpoint(failure);
  return "127.0.0.1:" + std::to_string(failure ? 0 : endpoint.port());
}

void ReviewListener::start(ReviewRequestQueue& queue) {
  asio::co_spawn(state_->io->get_executor(), accept_loop(*state_, queue), [](std::exception_ptr failure) {
    if (failure) write_diagnostic_line("Zuvo review listener failed unexpectedly");
  });
  state_->network_thread = std::thread([state = state_] {
    platform::set_current_thread_name("zuvo-review-net");
    state->io->run();
  });
}

void ReviewListener::stop() {
  if (state_->control) state_->control->detach_listener();
  if (!state_->network_thread.joinable()) {
    // Never started: nothing else touches the listener.
    if (!state_->stopping) state_->close_now();
    return;
  }
  // The network thread holds the state until it ends, so the handler needs no reference.
  asio::post(*state_->io, [raw = state_.get()] { raw->close_now(); });
  state_->network_thread.join();
}

void ReviewServerControl::close_listener() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (close_) close_();
}

bool ReviewServerControl::attach_listener(std::function<void()> close) {
  std::lock_guard lock(mutex_);
  close_ = std::move(close);
  if (closed_) close_();
  return !closed_;
}

void ReviewServerControl::detach_listener() {
  std::lock_guard lock(mutex_);
  close_ = nullptr;
}

bool ReviewServerControl::listener_closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace zuvo
