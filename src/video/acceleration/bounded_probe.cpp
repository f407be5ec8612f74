#include "video/acceleration/bounded_probe.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace zuvo {
namespace {

using namespace asio::experimental::awaitable_operators;

// Ends when the bound passes; cancelled (and silent) when the child ends first.
Task<void> wait_for(std::chrono::milliseconds timeout) {
  asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
  boost::system::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace

Task<Result<std::optional<platform::ChildOutput>>> run_bounded_probe(platform::ChildCommand command,
                                                                      std::chrono::milliseconds timeout) {
  // The loser of the race is cancelled: a child still running is killed and reaped by run_child.
  auto running = platform::run_child(std::move(command));
  auto bound = wait_for(timeout);
  auto first = co_await (std::move(running) || std::move(bound));
  // An abandoned probe may see its cancelled timer end first; that is no timeout.
  const auto cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() != asio::cancellation_type::none) {
    co_return Error("child process cancelled", ErrorKind::cancelled);
  }
  if (first.index() == 1) co_return std::optional<platform::ChildOutput>();
  auto ran = std::get<0>(std::move(first));
  if (!ran.ok()) co_return std::move(ran).error();
  co_return std::optional<platform::ChildOutput>(std::move(ran).value());
}

}  // namespace zuvo
