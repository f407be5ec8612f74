#include "mcp/server.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "platform/files.h"

namespace zuvo::mcp {
namespace {

constexpr std::array<std::string_view, 4> kSupportedVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                 "2024-11-05"};
constexpr std::size_t kQueuedLines = 64;
constexpr std::string_view kIdInUseMessage = "Invalid Request: the id is already in use by a running request";
constexpr auto kDrainPollInterval = std::chrono::milliseconds(10);

using LineChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;

// Reads lines on a thread of its own (standard input may be a pipe, a file or
// /dev/null) and hands them to the session; stops when woken.
class LineReader {
 public:
  LineReader(int input_fd, std::shared_ptr<LineChannel> lines) : input_fd_(input_fd), lines_(std::move(lines)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~LineReader() {
    stopping_ = true;
    if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
    thread_.join();
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
  }

 private:
  void run() {
    std::string pending;
    std::array<char, 65536> buffer{};
    while (!stopping_) {
      pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, wake_[0] >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (stopping_ || (fds[1].revents & POLLIN)) return;
      const ssize_t got = ::read(input_fd_, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Only the new bytes can hold a line break: searching the whole pending text again
      // after every read made one long line cost time quadratic in its length.
      std::size_t searched = pending.size();
      pending.append(buffer.data(), static_cast<std::size_t>(got));
      std::size_t start = 0;
      for (auto end = pending.find('\n', searched); end != std::string::npos; end = pending.find('\n', start)) {
        std::string line = pending.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && !deliver(std::move(line))) return;
      }
      pending.erase(0, start);
    }
    // A last line without its line break still counts.
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    if (!pending.empty() && !stopping_) deliver(std::move(pending));
    if (!stopping_) send(asio::error::eof, std::string());
  }

  bool deliver(std::string line) {
    if (stopping_) return false;
    return send(boost::system::error_code{}, std::move(line));  // false: the session closed the channel
  }

  // Waits until the session has taken the message. The send completes on this thread's own
  // queue: a future would complete it on Asio's system executor, whose first use starts a
  // pool of two threads per core beside the runtime's workers.
  bool send(boost::system::error_code code, std::string line) {
    bool sent = false;
    lines_->async_send(code, std::move(line),
                       asio::bind_executor(completions_, [&sent](const boost::system::error_code& error) {
                         sent = !error;
                       }));
    completions_.restart();
    completions_.run_one();
    return sent;
  }

  int input_fd_;
  std::shared_ptr<LineChannel> lines_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  // Run by the reading thread alone, for the completions of its sends.
  asio::io_context completions_{1};
  std::thread thread_;
};

struct RunningRequest {
  RunningRequest(asio::any_io_executor executor, std::string id_key)
      : key(std::move(id_key)), strand(make_task_strand(executor)) {}
  const std::string key;
  asio::strand<asio::any_io_executor> strand;
  asio::cancellation_signal signal;
  std::atomic<bool> cancelled{false};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Handler& handler, ServerIdentity identity, int output_fd, std::shared_ptr<LineChannel> lines)
      : handler_(handler), identity_(std::move(identity)), output_fd_(output_fd), lines_(std::move(lines)) {}

  // Gives true when the session was initialised before the input ended.
  Task<bool> run() {
    auto executor = co_await asio::this_coro::executor;
    while (true) {
      auto [ec, line] = co_await lines_->async_receive(asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      dispatch(executor, parse_message(line));
    }
    cancel_all();
    // The handler may be destroyed once the session ends: let cancelled calls unwind first.
    co_await wait_for_running_requests();
    co_return initialized_.load();
  }

 private:
  void dispatch(const asio::any_io_executor& executor, Incoming incoming) {
    if (auto* malformed = std::get_if<Malformed>(&incoming)) {
      send(error_line(malformed->id, malformed->error));
    } else if (auto* notification = std::get_if<Notification>(&incoming)) {
      if (notification->method == "notifications/cancelled" && notification->params.is_object()) {
        cancel(notification->params.value("requestId", Json(nullptr)));
      }
    } else if (auto* request = std::get_if<Request>(&incoming)) {
      if (id_is_running(request->id)) {
        // A second request under a running id would take the first one's cancellation
        // and hide it from the shutdown that waits for running calls.
        send(error_line(request->id, {kInvalidRequest, std::string(kIdInUseMessage)}));
      } else if (request->method == "initialize") {
        answer_initialize(*request);
      } else if (request->method == "ping") {
        send(result_line(request->id, Json::object()));
      } else if (!initialized_) {
        send(error_line(request->id, {kInvalidRequest, "server not initialized: expected an initialize request"}));
      } else {
        start(executor, std::move(*request));
      }
    }
  }

  void answer_initialize(const Request& request) {
    if (initialized_) {
      send(error_line(request.id, {kInvalidRequest, "initialize request already received"}));
      return;
    }
    const Json requested = request.params.is_object() ? request.params.value("protocolVersion", Json(nullptr)) : Json();
    const Json result = {
        {"protocolVersion", negotiate_protocol_version(requested)},
        {"capabilities", {{"tools", Json::object()}}},
        {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}},
        {"instructions", identity_.instructions},
    };
    initialized_ = true;
    send(result_line(request.id, result));
  }

  bool id_is_running(const Json& id) {
    std::lock_guard lock(running_mutex_);
    return running_.contains(id_key(id));
  }

  // Only the session loop starts requests, so the id checked in `dispatch` is still free here.
  void start(const asio::any_io_executor& executor, Request request) {
    auto running = std::make_shared<RunningRequest>(executor, id_key(request.id));
    {
      std::lock_guard lock(running_mutex_);
      running_.emplace(running->key, running);
      ++live_requests_;
    }
    auto self = shared_from_this();
    asio::co_spawn(running->strand, self->handle(std::move(request), running),
                   asio::bind_cancellation_slot(running->signal.slot(), [self, running](std::exception_ptr) {
                     std::lock_guard lock(self->running_mutex_);
                     self->forget_locked(*running);
                     --self->live_requests_;
                   }));
  }

  // The id is free again once the request is answered (or, cancelled, has ended): a client
  // may reuse it as soon as it reads the answer.
  void forget_locked(const RunningRequest& running) {
    const auto found = running_.find(running.key);
    if (found != running_.end() && found->second.get() == &running) running_.erase(found);
  }

  Task<void> handle(Request request, std::shared_ptr<RunningRequest> running) {
    std::string line;
    try {
      Json result;
      std::optional<RpcError> error;
      if (request.method == "tools/list") {
        // g++ 12 cannot hold a co_await inside a braced initialiser.
        Json tools = co_await handler_.list_tools();
        result = Json{{"tools", std::move(tools)}};
      } else if (request.method == "tools/call") {
        Json& params = request.params;
        if (!params.is_object() || !params.contains("name") || !params["name"].is_string() ||
            (params.contains("arguments") && !params["arguments"].is_object() && !params["arguments"].is_null())) {
          error = RpcError{kInvalidParams, "Invalid params: tools/call needs a string name and an object of arguments"};
        } else {
          std::optional<Json> arguments;
          if (params.contains("arguments") && params["arguments"].is_object()) arguments = std::move(params["arguments"]);
          auto outcome = co_await handler_.call_tool(params["name"].get<std::string>(), std::move(arguments));
          if (auto* failure = std::get_if<RpcError>(&outcome)) {
            error = *failure;
          } else {
            result = std::get<Json>(std::move(outcome));
          }
        }
      } else if (request.method == "prompts/list") {
        result = {{"prompts", Json::array()}};
      } else if (request.method == "resources/list") {
        result = {{"resources", Json::array()}};
      } else if (request.method == "resources/templates/list") {
        result = {{"resourceTemplates", Json::array()}};
      } else {
        error = RpcError{kMethodNotFound, "Method not found: " + request.method};
      }
      line = error ? error_line(request.id, *error) : result_line(request.id, result);
    } catch (const std::exception& failure) {
      // A cancelled request never answers; anything else must not end the process.
      if (running->cancelled) co_return;
      line = error_line(request.id, {kInternalError, std::string("internal error: ") + failure.what()});
    }
    if (running->cancelled) co_return;
    {
      std::lock_guard lock(running_mutex_);
      forget_locked(*running);
    }
    send(line);
  }

  void cancel(const Json& request_id) {
    if (!request_id.is_string() && !request_id.is_number_integer()) return;
    std::shared_ptr<RunningRequest> running;
    {
      std::lock_guard lock(running_mutex_);
      const auto found = running_.find(id_key(request_id));
      if (found == running_.end()) return;
      running = found->second;
    }
    running->cancelled = true;
    // Cancellation signals are not thread-safe: emit on the request's strand.
    asio::post(running->strand, [running] { running->signal.emit(asio::cancellation_type::terminal); });
  }

  void cancel_all() {
    std::vector<std::shared_ptr<RunningRequest>> all;
    {
      std::lock_guard lock(running_mutex_);
      for (auto& [key, running] : running_) all.push_back(running);
    }
    for (auto& running : all) {
      running->cancelled = true;
      asio::post(running->strand, [running] { running->signal.emit(asio::cancellation_type::terminal); });
    }
  }

  bool has_running_requests() {
    std::lock_guard lock(running_mutex_);
    return live_requests_ > 0;
  }

  Task<void> wait_for_running_requests() {
    asio::steady_timer poll(co_await asio::this_coro::executor);
    while (has_running_requests()) {
      poll.expires_after(kDrainPollInterval);
      co_await poll.async_wait(asio::use_awaitable);
    }
  }

  void send(const std::string& line) {
    std::lock_guard lock(write_mutex_);
    if (broken_) return;
    if (!platform::write_all(output_fd_, line + "\n").ok()) {
      // The client is gone: end the session as if its input had ended.
      broken_ = true;
      lines_->close();
    }
  }

  Handler& handler_;
  ServerIdentity identity_;
  int output_fd_;
  std::shared_ptr<LineChannel> lines_;
  std::atomic<bool> initialized_{false};
  std::mutex write_mutex_;
  bool broken_ = false;
  std::mutex running_mutex_;
  // Requests not yet answered, by id; cancelled ones until they end.
  std::unordered_map<std::string, std::shared_ptr<RunningRequest>> running_;
  // Request tasks that have not ended, answered or not: the session waits for them all.
  std::size_t live_requests_ = 0;
};

}  // namespace

std::string negotiate_protocol_version(const Json& requested) {
  if (requested.is_string()) {
    for (const auto version : kSupportedVersions) {
      if (requested.get_ref<const std::string&>() == version) return std::string(version);
    }
  }
  return std::string(kLatestProtocolVersion);
}

Task<Status> serve(Handler& handler, ServerIdentity identity, int input_fd, int output_fd,
                   std::vector<int> stop_signals) {
  auto executor = co_await asio::this_coro::executor;
  auto lines = std::make_shared<LineChannel>(executor, kQueuedLines);
  auto session = std::make_shared<Session>(handler, std::move(identity), output_fd, lines);
  // A stop signal ends the session as the end of the input does. The set stays in place
  // until the running calls have unwound, so a second signal cannot cut their cleanup short.
  asio::signal_set signals(executor);
  for (const int signal : stop_signals) signals.add(signal);
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  if (!stop_signals.empty()) {
    signals.async_wait([lines, stopped](const boost::system::error_code& error, int) {
      if (error) return;
      stopped->store(true);
      lines->close();
    });
  }
  bool initialized = false;
  {
    LineReader reader(input_fd, lines);
    initialized = co_await session->run();
    lines->close();
  }
  if (!initialized && !stopped->load()) co_return Error("connection closed: initialize request");
  co_return ok_status();
}

}  // namespace zuvo::mcp
