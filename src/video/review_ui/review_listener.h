// The review server's transport, inside the server only: the loopback listener and every
// connection on one network thread (a coroutine per connection, each owning its socket),
// the queue that hands complete requests to the serving loop in arrival order, and the
// exchange through which a request is answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/review_ui/response_slots.h"
#include "video/review_ui/review_http.h"

namespace zuvo {

class ReviewServerControl;
struct ReviewConnection;

class ReviewExchange {
 public:
  ReviewExchange(std::shared_ptr<ReviewConnection> connection, ResponseThreadStarter starter, bool close_after_answer)
      : connection_(std::move(connection)), starter_(std::move(starter)), close_after_answer_(close_after_answer) {}

  // Writes the whole head and body from the calling thread (a response thread): the body's
  // file is read here, and each piece is written by the connection's own coroutine while
  // this thread waits. False when the connection failed or was closed, a write made no
  // progress within the stall limit, the response fell behind its pace, or a file body
  // ended early.
  bool write(std::string_view head, const ResponseBody& body);
  // Hands a text answer to the connection, which writes it and then reads the next request
  // (unless the request asked for the connection to end): the caller never waits on the
  // client. Counts as the finish below.
  void answer(std::string head, std::string body);
  // The connection may read its next request, unless `close` or the request asked for
  // the connection to end (its body left unread, or no keep-alive). Only the first call
  // (of this and answer) counts, so a late one can never release the connection's next request.
  void finish(bool close = false);

  const ResponseThreadStarter& starter() const { return starter_; }

 private:
  std::shared_ptr<ReviewConnection> connection_;
  ResponseThreadStarter starter_;
  bool close_after_answer_;
  std::atomic<bool> finished_{false};
};

// "HTTP/1.1 <status> <reason>", the headers in order, Content-Length when the length is
// known, and the blank line.
std::string response_head(unsigned status, const std::vector<HttpHeader>& headers,
                          std::optional<std::uint64_t> content_length);

class ReviewRequestQueue {
 public:
  ~ReviewRequestQueue();
  void push(ReviewRequest request);
  // The listener has ended: once the queue is empty, pop answers none.
  void end();
  // The next request in arrival order (waiting as long as needed), or none at the end.
  std::optional<ReviewRequest> pop();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ReviewRequest> requests_;
  bool ended_ = false;
};

class ReviewListener {
 public:
  // Binds 127.0.0.1 on a port the system chooses; nothing is accepted before start().
  static Result<std::unique_ptr<ReviewListener>> open(ResponseThreadStarter starter,
                                                      std::shared_ptr<ReviewServerControl> control,
                                                      ReviewConnectionLimits limits);
  ~ReviewListener();

  // "127.0.0.1:<port>".
  std::string local_host() const;
  // Accepts and serves on the network thread; ends the queue when the listener is closed
  // or fails for good.
  void start(ReviewRequestQueue& queue);
  // Closes the listener and every connection (each by its own coroutine) and waits for the
  // network thread, which ends once no response thread is writing through it.
  void stop();

  struct State;

 private:
  explicit ReviewListener(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace zuvo
