// Waiting for something another thread or process brings about. A test never asserts a
// state right after starting it: it polls, and the deadline is far beyond what a loaded
// two-core machine needs, while the happy path returns at the first poll that sees it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/async.h"

namespace zuvo::testing {

inline constexpr std::chrono::seconds kEventuallyDeadline{30};

// Whether `condition` held at some poll before the deadline (blocks the calling thread).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration deadline = kEventuallyDeadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// The same inside a task: the wait suspends, so the runtime's workers keep serving the work
// the condition waits for.
inline Task<bool> eventually_async(std::function<bool()> condition,
                                   std::chrono::steady_clock::duration deadline = kEventuallyDeadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) co_return true;
    timer.expires_after(std::chrono::milliseconds(20));
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return condition();
}

}  // namespace zuvo::testing
