/*
 * Checks two coroutine primitives on a multi-threaded runtime: a lock that must stay held while
 * its holder is suspended, and a lazily filled cell that tries again after a failure but not after
 * a success. The tests drive their coroutines through block_on and then read counters captured by
 * reference.
 */
#include "base/async.h"

#include <atomic>
#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

namespace zuvo {
namespace {

using namespace std::chrono_literals;

TEST(AsyncTest, MutexSerialisesTasksAcrossSuspensions) {
  Runtime runtime(4);
  AsyncMutex mutex(runtime.executor());
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  auto worker = [&]() -> Task<void> {
    auto guard = co_await mutex.lock();
    const int now = ++inside;
    most_inside = std::max(most_inside.load(), now);
    // The timer suspends the task while it still holds the guard, which frees the thread for
    // another worker; without this pause, overlapping holders could go unseen.
    asio::steady_timer timer(co_await asio::this_coro::executor, 2ms);
    co_await timer.async_wait(asio::use_awaitable);
    --inside;
  };
  auto all = [&]() -> Task<void> {
    std::vector<std::future<void>> done;
    for (int i = 0; i < 8; ++i) done.push_back(asio::co_spawn(runtime.executor(), worker(), asio::use_future));
    for (auto& f : done) f.wait();
    co_return;
  };
  // Waiting on futures blocks one worker; the other three carry the tasks.
  runtime.block_on(all());
  EXPECT_EQ(most_inside.load(), 1);
}

TEST(AsyncTest, OnceCellKeepsTheFirstSuccessButNotAFailure) {
  Runtime runtime(2);
  AsyncOnceCell<int> cell(runtime.executor());
  int calls = 0;
  auto failing = [&]() -> Task<Result<int>> {
    ++calls;
    co_return Error("probe failed");
  };
  auto succeeding = [&]() -> Task<Result<int>> {
    ++calls;
    co_return 7;
  };
  EXPECT_FALSE(runtime.block_on(cell.get_or_try_init(failing)).ok());
  EXPECT_FALSE(cell.peek().has_value());
  EXPECT_EQ(runtime.block_on(cell.get_or_try_init(succeeding)).value(), 7);
  // The failing initialiser is not run here: the stored 7 comes back, and calls stays at 2.
  EXPECT_EQ(runtime.block_on(cell.get_or_try_init(failing)).value(), 7);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cell.peek(), 7);
}

}  // namespace
}  // namespace zuvo
