// Two tasks run side by side, for a call whose independent steps each wait on a child.
#pragma once

#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/async.h"

namespace zuvo {

// Runs both tasks at once on the caller's executor and returns when both have ended; the
// caller's cancellation reaches both.
template <class A, class B>
Task<std::pair<A, B>> when_both(Task<A> first, Task<B> second) {
  using namespace asio::experimental::awaitable_operators;
  auto [a, b] = co_await (boxed(std::move(first)) && boxed(std::move(second)));
  co_return std::pair<A, B>(std::move(*a), std::move(*b));
}

}  // namespace zuvo
