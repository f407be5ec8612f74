// The engine's async runtime: one Asio io_context served by one worker per
// online processor, C++20 coroutines as tasks, each task on a strand of its own,
// and the two primitives Asio lacks: an async mutex and an async once-cell.
#pragma once

#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "base/result.h"

namespace zuvo {

namespace asio = boost::asio;

template <class T>
using Task = asio::awaitable<T>;

// One worker if the number cannot be read.
std::size_t online_processors();

// Where a task starts: a new strand on the runtime's own executor (never a strand inside
// the strand `executor` may be). A task's side-by-side branches (Asio's awaitable
// operators, run_alongside) are spawned on the task's executor, so they share its strand:
// Asio 1.81's parallel_group connects to the awaiting task's cancellation slot only after
// it has started the branches, and a branch ending on another worker before that would
// resume the task while the slot is being written (a use-after-free). Tasks on different
// strands still run in parallel, and children run side by side whatever the strand.
asio::strand<asio::any_io_executor> make_task_strand(const asio::any_io_executor& executor);

// The runtime's executor under `executor`'s strand, if it is one: for objects that outlive
// the task that makes them and serve other tasks.
asio::any_io_executor unstranded(const asio::any_io_executor& executor);

class Runtime {
 public:
  explicit Runtime(std::size_t worker_count = online_processors());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& context() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Runs `task` on the workers, on a strand of its own, and blocks the calling thread until it ends.
  // The end is handed over on that strand: a future as completion token would complete on
  // Asio's system executor, whose first use starts a pool of two threads per core.
  template <class T>
  T block_on(Task<T> task) {
    if constexpr (std::is_void_v<T>) {
      auto done = std::make_shared<std::promise<void>>();
      auto ended = done->get_future();
      asio::co_spawn(make_task_strand(executor()), std::move(task), [done](std::exception_ptr failure) {
        if (failure) {
          done->set_exception(failure);
        } else {
          done->set_value();
        }
      });
      ended.get();
    } else {
      // The promise needs a default-constructible value; results are not.
      auto boxed = [](Task<T> inner) -> Task<std::optional<T>> { co_return co_await std::move(inner); };
      auto done = std::make_shared<std::promise<std::optional<T>>>();
      auto ended = done->get_future();
      asio::co_spawn(make_task_strand(executor()), boxed(std::move(task)),
                     [done](std::exception_ptr failure, std::optional<T> value) {
                       if (failure) {
                         done->set_exception(failure);
                       } else {
                         done->set_value(std::move(value));
                       }
                     });
      return std::move(*ended.get());
    }
  }

  // Stops the workers; tasks still pending are dropped with the context.
  void shutdown();

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
};

// Runs `task` on a private io_context served by the calling thread alone, for
// programs that stay single-threaded.
template <class T>
T block_on_this_thread(Task<T> task) {
  asio::io_context io;
  // The completion handler needs a default-constructible value; results are not.
  auto boxed = [](Task<T> inner) -> Task<std::optional<T>> { co_return co_await std::move(inner); };
  std::optional<T> out;
  std::exception_ptr failure;
  asio::co_spawn(io, boxed(std::move(task)), [&](std::exception_ptr error, std::optional<T> value) {
    failure = error;
    out = std::move(value);
  });
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

// A FIFO mutex whose waiters suspend instead of blocking a worker thread.
class AsyncMutex {
 public:
  class Guard {
   public:
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (mutex_ != nullptr) mutex_->unlock();
    }

   private:
    AsyncMutex* mutex_;
  };

  explicit AsyncMutex(asio::any_io_executor executor) : slots_(std::move(executor), 1) {}

  // Cancellation of the waiting task ends the wait with an exception.
  Task<Guard> lock() {
    co_await slots_.async_send(boost::system::error_code{}, asio::use_awaitable);
    co_return Guard(this);
  }

 private:
  void unlock() {
    slots_.try_receive([](boost::system::error_code) {});
  }

  asio::experimental::concurrent_channel<void(boost::system::error_code)> slots_;
};

// A value decided once; concurrent callers wait for the first one's outcome. A
// failed initialisation is not kept, so the next caller tries again.
template <class T>
class AsyncOnceCell {
 public:
  explicit AsyncOnceCell(asio::any_io_executor executor) : mutex_(std::move(executor)) {}

  template <class Init>
  Task<Result<T>> get_or_try_init(Init init) {
    auto guard = co_await mutex_.lock();
    if (value_) co_return *value_;
    Result<T> made = co_await init();
    if (made.ok()) {
      std::lock_guard lock(peek_mutex_);
      value_ = made.value();
    }
    co_return made;
  }

  // The decided value, if any, without waiting.
  std::optional<T> peek() const {
    std::lock_guard lock(peek_mutex_);
    return value_;
  }

 private:
  AsyncMutex mutex_;
  mutable std::mutex peek_mutex_;
  std::optional<T> value_;
};

}  // namespace zuvo
