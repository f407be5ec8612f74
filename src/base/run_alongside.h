// A task with a helper task beside it, for a call whose independent steps each wait on a
// child process.
#pragma once

#include <exception>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {
namespace alongside_detail {

// Carries the main task's error through Asio's `&&`, which cancels the other side only
// when one side throws.
struct MainFailed : std::exception {
  explicit MainFailed(Error failure) : error(std::move(failure)) {}
  const char* what() const noexcept override { return "main task failed"; }
  Error error;
};

template <class A>
Task<A> value_or_throw(Task<Result<A>> main) {
  auto result = co_await std::move(main);
  if (!result.ok()) throw MainFailed(std::move(result).error());
  co_return std::move(result).value();
}

}  // namespace alongside_detail

// Runs `helper` beside `main` on the caller's executor. Both values when both end; when
// `main` fails, `helper` is cancelled (and awaited) and main's error is returned without
// waiting for the helper's own end. The caller's cancellation reaches both.
template <class A, class B>
Task<Result<std::pair<A, B>>> run_alongside(Task<Result<A>> main, Task<B> helper) {
  using namespace asio::experimental::awaitable_operators;
  auto unwrapped = alongside_detail::value_or_throw(std::move(main));
  std::exception_ptr failure;
  try {
    auto [a, b] = co_await (std::move(unwrapped) && std::move(helper));
    co_return std::pair<A, B>(std::move(a), std::move(b));
  } catch (alongside_detail::MainFailed& failed) {
    co_return std::move(failed.error);
  } catch (asio::multiple_exceptions& both) {
    // The helper threw as well, on its cancellation; main's exception is the first.
    failure = both.first_exception();
  }
  try {
    std::rethrow_exception(failure);
  } catch (alongside_detail::MainFailed& failed) {
    co_return std::move(failed.error);
  }
}

}  // namespace zuvo
