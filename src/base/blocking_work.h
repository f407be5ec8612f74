// In-process work that blocks (hashing a file) on a thread of its own, so that a task can
// wait for a child process beside it instead of after it.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/async.h"

namespace zuvo {
namespace blocking_detail {

template <class T>
struct Job {
  std::stop_source stop;
  std::optional<T> value;
  std::exception_ptr failure;
};

using Done = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

}  // namespace blocking_detail

// Runs `work(stop_token)` on a new thread and resumes the awaiting task with its value.
// Cancelling the awaiting task only asks the work to stop: the task still waits for the
// work to end, so the work may use what the task holds. The thread is detached and its
// last step is the message that ends the wait, so a runtime shut down meanwhile drops the
// task without joining. The work must not start children (a child's parent-death signal
// belongs to the thread that started it).
template <class Work>
Task<std::invoke_result_t<Work&, std::stop_token>> run_blocking(Work work) {
  using T = std::invoke_result_t<Work&, std::stop_token>;
  auto job = std::make_shared<blocking_detail::Job<T>>();
  auto executor = co_await asio::this_coro::executor;
  auto done = std::make_shared<blocking_detail::Done>(executor, 1);
  std::thread([job, done, work = std::move(work)]() mutable {
    try {
      job->value.emplace(work(job->stop.get_token()));
    } catch (...) {
      job->failure = std::current_exception();
    }
    done->try_send(boost::system::error_code{});
  }).detach();
  // A cancelled wait must not throw: the work is asked to stop and waited for again, with
  // no cancellation slot, since the task may not leave before the work has ended.
  const bool throws_when_cancelled = co_await asio::this_coro::throw_if_cancelled();
  co_await asio::this_coro::throw_if_cancelled(false);
  auto waiting = done->async_receive(asio::as_tuple(asio::use_awaitable));
  auto [cancelled] = co_await std::move(waiting);
  if (cancelled) {
    job->stop.request_stop();
    auto ending = done->async_receive(asio::bind_cancellation_slot(asio::cancellation_slot(), asio::as_tuple(asio::use_awaitable)));
    co_await std::move(ending);
  }
  co_await asio::this_coro::throw_if_cancelled(throws_when_cancelled);
  if (job->failure) std::rethrow_exception(job->failure);
  co_return std::move(*job->value);
}

}  // namespace zuvo
