// Independent steps of one call run side by side, each waiting on a child process or a
// thread, while their outcomes are reported in the call's own order: a task with a helper
// beside it, and a row of like tasks with a bound on how many run at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {

// One task tells another to stop by sending on it (`try_send` with an empty error code).
using StopChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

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

inline Task<Result<std::monostate>> as_value(Task<Status> main) {
  auto status = co_await std::move(main);
  if (!status.ok()) co_return std::move(status).error();
  co_return std::monostate{};
}

template <class T>
struct Row {
  Row(std::size_t count, std::function<Task<Result<T>>(std::size_t)> start_task)
      : start(std::move(start_task)), first_failure(count), results(count), stoppers(count) {}

  const std::function<Task<Result<T>>(std::size_t)> start;
  // Guards the rest; never held across a suspension.
  std::mutex mutex;
  std::size_t next = 0;
  // The count while nothing has failed.
  std::size_t first_failure;
  std::vector<std::optional<Result<T>>> results;
  // Set while the task of that index runs: a message stops it.
  std::vector<std::shared_ptr<StopChannel>> stoppers;
};

inline Task<void> stop_requested(std::shared_ptr<StopChannel> stopper) {
  co_await stopper->async_receive(asio::use_awaitable);
}

// One of the row's lanes: takes the next index until the row is done or an earlier index failed.
template <class T>
Task<void> run_lane(std::shared_ptr<Row<T>> row) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  while (true) {
    auto stopper = std::make_shared<StopChannel>(executor, 1);
    std::size_t index = 0;
    {
      std::lock_guard lock(row->mutex);
      if (row->next >= row->first_failure) co_return;
      index = row->next++;
      row->stoppers[index] = stopper;
    }
    auto running = row->start(index);
    auto stopping = stop_requested(stopper);
    auto ended = co_await (std::move(running) || std::move(stopping));
    std::vector<std::shared_ptr<StopChannel>> to_stop;
    {
      std::lock_guard lock(row->mutex);
      row->stoppers[index].reset();
      // Stopped: an earlier index failed, so this result is never needed.
      if (ended.index() == 1) continue;
      auto& result = std::get<0>(ended);
      if (!result.ok() && index < row->first_failure) {
        row->first_failure = index;
        for (std::size_t later = index + 1; later < row->stoppers.size(); ++later) {
          if (row->stoppers[later]) to_stop.push_back(row->stoppers[later]);
        }
      }
      row->results[index].emplace(std::move(result));
    }
    for (const auto& later : to_stop) later->try_send(boost::system::error_code{});
  }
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

// The same for a main task that gives no value: the helper's value when both end.
template <class B>
Task<Result<B>> run_alongside(Task<Status> main, Task<B> helper) {
  auto both = run_alongside(alongside_detail::as_value(std::move(main)), std::move(helper));
  auto ended = co_await std::move(both);
  if (!ended.ok()) co_return std::move(ended).error();
  co_return std::move(ended).value().second;
}

// `task`'s value, or none when `stop` is sent to first: the task is then cancelled.
template <class T>
Task<std::optional<T>> unless_stopped(Task<T> task, std::shared_ptr<StopChannel> stop) {
  using namespace asio::experimental::awaitable_operators;
  auto ended = co_await (std::move(task) || alongside_detail::stop_requested(std::move(stop)));
  if (ended.index() == 1) co_return std::nullopt;
  co_return std::get<0>(std::move(ended));
}

// `task` as a main task that never fails: its own failure becomes its value, so that it
// ends nothing beside it and is reported when the caller comes to it.
template <class A>
Task<Result<Result<A>>> failure_as_value(Task<Result<A>> task) {
  auto result = co_await std::move(task);
  co_return Result<Result<A>>(std::move(result));
}

// A row's bound when each of its tasks is mostly one decoder's work in a child: as many at
// once as the machine has cores.
inline std::size_t one_per_core() { return std::max<std::size_t>(1, online_processors()); }

// Runs `start(i)` for i from 0 to count - 1 on the caller's executor, at most `limit` at
// once (at least one), started in index order. Gives the results in index order up to and
// including the first failure in that order, as if they had run one after another: once
// index i has failed nothing after it starts and those after it still running are
// cancelled (and awaited), while those before it run to their end, since one of them may
// fail first. When the caller is cancelled, every running task is, and the one result is
// a cancellation.
template <class T>
Task<std::vector<Result<T>>> run_side_by_side(std::size_t count, std::size_t limit,
                                              std::function<Task<Result<T>>(std::size_t)> start) {
  std::vector<Result<T>> out;
  if (count == 0) co_return out;
  auto row = std::make_shared<alongside_detail::Row<T>>(count, std::move(start));
  auto executor = co_await asio::this_coro::executor;
  using Lane = decltype(asio::co_spawn(executor, alongside_detail::run_lane(row), asio::deferred));
  std::vector<Lane> lanes;
  for (std::size_t i = 0; i < std::clamp<std::size_t>(limit, 1, count); ++i) {
    lanes.push_back(asio::co_spawn(executor, alongside_detail::run_lane(row), asio::deferred));
  }
  [[maybe_unused]] auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(lanes))
                               .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) {
    out.push_back(Error("cancelled", ErrorKind::cancelled));
    co_return out;
  }
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (auto& result : row->results) {
    if (!result) break;
    const bool failed = !result->ok();
    out.push_back(std::move(*result));
    if (failed) break;
  }
  co_return out;
}

}  // namespace zuvo
