// A task raced against a timer: the one way a run is bounded in time. The loser of
// the race is cancelled, so a child process still running when the bound passes is
// killed and reaped by the child runner before the race ends.
#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {
namespace time_bound_detail {

// Ends when the bound passes; cancelled (and silent) when the task ends first.
inline Task<void> bound_passes(std::chrono::milliseconds timeout) {
  asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
  boost::system::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace time_bound_detail

// The task's value, none when `timeout` passed first (the task is then cancelled and
// awaited), or the task's error. A caller cancelled while waiting gets kind `cancelled`.
// Make the task first, then pass it: the race owns it.
template <class T>
Task<Result<std::optional<T>>> within_time(Task<Result<T>> task, std::chrono::milliseconds timeout) {
  using namespace asio::experimental::awaitable_operators;
  auto bound = time_bound_detail::bound_passes(timeout);
  auto first = co_await (std::move(task) || std::move(bound));
  // An abandoned caller may see its cancelled timer end first; that is no timeout.
  const auto cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() != asio::cancellation_type::none) {
    co_return Error("child process cancelled", ErrorKind::cancelled);
  }
  if (first.index() == 1) co_return std::optional<T>();
  auto ran = std::get<0>(std::move(first));
  if (!ran.ok()) co_return std::move(ran).error();
  co_return std::optional<T>(std::move(ran).value());
}

}  // namespace zuvo
