#include "base/run_alongside.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "support/eventually.h"

namespace zuvo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits `delay`, then gives `value`, or the error "main failed" when `value` is negative.
Task<Result<int>> main_after(std::chrono::milliseconds delay, int value) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  if (value < 0) co_return Error("main failed");
  co_return value;
}

// Waits `delay` and tells whether it got there; a cancelled wait throws, as Asio's do.
Task<bool> helper_after(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  co_return true;
}

Task<Result<std::pair<int, bool>>> alongside(std::chrono::milliseconds main_delay, int value,
                                             std::chrono::milliseconds helper_delay) {
  auto main = main_after(main_delay, value);
  auto helper = helper_after(helper_delay);
  auto both = run_alongside(std::move(main), std::move(helper));
  co_return co_await std::move(both);
}

TEST(RunAlongsideTest, BothValuesWhenBothEndWhicheverEndsFirst) {
  Runtime runtime(2);
  for (const auto& [main_delay, helper_delay] : {std::pair{5ms, 60ms}, std::pair{60ms, 5ms}}) {
    const auto started = Clock::now();
    const auto result = runtime.block_on(alongside(main_delay, 7, helper_delay));
    ASSERT_TRUE(result.ok()) << result.error().single_line();
    EXPECT_EQ(result->first, 7);
    EXPECT_TRUE(result->second);
    EXPECT_GE(Clock::now() - started, 60ms) << "the later of the two was awaited";
  }
}

TEST(RunAlongsideTest, AFailedMainCancelsTheHelperAndReturnsAtOnce) {
  Runtime runtime(2);
  const auto started = Clock::now();
  const auto result = runtime.block_on(alongside(5ms, -1, 30s));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().single_line(), "main failed");
  EXPECT_LT(Clock::now() - started, 10s) << "the helper's wait was cancelled";
}

// A row of tasks that each wait for a gate the test opens, so what runs at once is decided by
// the row, not by timing.
struct Gates {
  explicit Gates(std::size_t count) : open(count), started(count), cancelled(count) {}
  std::mutex mutex;
  std::vector<bool> open, started, cancelled;
  std::size_t running = 0, most_running = 0;

  bool is(std::vector<bool> Gates::*which, std::size_t i) {
    std::lock_guard lock(mutex);
    return (this->*which)[i];
  }
  void set(std::vector<bool> Gates::*which, std::size_t i) {
    std::lock_guard lock(mutex);
    (this->*which)[i] = true;
  }
};

// Task `i` waits for its gate, then gives i, or "task i failed" when `fails`. A cancelled
// wait is recorded and ends the task as a cancellation.
Task<Result<int>> gated(std::shared_ptr<Gates> gates, std::size_t i, bool fails) {
  {
    std::lock_guard lock(gates->mutex);
    gates->started[i] = true;
    gates->most_running = std::max(gates->most_running, ++gates->running);
  }
  bool opened = false;
  try {
    auto waiting = testing::eventually_async([gates, i] { return gates->is(&Gates::open, i); });
    opened = co_await std::move(waiting);
  } catch (const boost::system::system_error&) {
    gates->set(&Gates::cancelled, i);
  }
  {
    std::lock_guard lock(gates->mutex);
    --gates->running;
  }
  if (!opened) co_return Error("task " + std::to_string(i) + " cancelled", ErrorKind::cancelled);
  if (fails) co_return Error("task " + std::to_string(i) + " failed");
  co_return static_cast<int>(i);
}

std::vector<std::string> outcomes(const std::vector<Result<int>>& results) {
  std::vector<std::string> out;
  for (const auto& result : results) out.push_back(result.ok() ? std::to_string(*result) : result.error().single_line());
  return out;
}

TEST(RunSideBySideTest, AtMostTheBoundRunAtOnceAndResultsKeepTheirOrder) {
  Runtime runtime(2);
  auto gates = std::make_shared<Gates>(5);
  // Each gate opens once its task has a partner running beside it (the last one runs alone).
  auto open_in_pairs = [](std::shared_ptr<Gates> gates) -> Task<void> {
    for (std::size_t i = 0; i < 5; ++i) {
      auto paired = testing::eventually_async([gates, i] {
        std::lock_guard lock(gates->mutex);
        return gates->started[i] && (i == 4 || gates->started[i % 2 == 0 ? i + 1 : i - 1]);
      });
      if (!co_await std::move(paired)) co_return;
      gates->set(&Gates::open, i);
    }
  };
  auto row = [](std::shared_ptr<Gates> gates, decltype(open_in_pairs) opener) -> Task<std::vector<Result<int>>> {
    using namespace asio::experimental::awaitable_operators;
    auto running = run_side_by_side<int>(5, 2, [gates](std::size_t i) { return gated(gates, i, false); });
    auto opening = opener(gates);
    co_return co_await (std::move(running) && std::move(opening));
  };
  const auto results = runtime.block_on(row(gates, open_in_pairs));
  EXPECT_EQ(outcomes(results), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(gates->most_running, 2u);
}

// Task 1 fails while task 0 and task 2 still run: task 2 is cancelled, task 3 never starts,
// and task 0 is waited for, since its failure would have come first.
TEST(RunSideBySideTest, AFailureStopsWhatComesAfterItAndWaitsForWhatComesBefore) {
  Runtime runtime(2);
  for (const bool first_fails : {false, true}) {
    auto gates = std::make_shared<Gates>(4);
    auto drive = [](std::shared_ptr<Gates> gates, bool first_fails) -> Task<std::vector<Result<int>>> {
      using namespace asio::experimental::awaitable_operators;
      auto running = run_side_by_side<int>(
          4, 3, [gates, first_fails](std::size_t i) { return gated(gates, i, i == 1 || (i == 0 && first_fails)); });
      auto steering = [](std::shared_ptr<Gates> gates) -> Task<bool> {
        auto all_started = testing::eventually_async([gates] {
          return gates->is(&Gates::started, 0) && gates->is(&Gates::started, 1) && gates->is(&Gates::started, 2);
        });
        if (!co_await std::move(all_started)) co_return false;
        gates->set(&Gates::open, 1);
        auto later_cancelled = testing::eventually_async([gates] { return gates->is(&Gates::cancelled, 2); });
        const bool cancelled = co_await std::move(later_cancelled);
        gates->set(&Gates::open, 0);
        co_return cancelled;
      }(gates);
      auto [results, steered] = co_await (std::move(running) && std::move(steering));
      EXPECT_TRUE(steered) << "task 2 was cancelled while task 0 still ran";
      co_return std::move(results);
    };
    const auto results = runtime.block_on(drive(gates, first_fails));
    const std::vector<std::string> expected =
        first_fails ? std::vector<std::string>{"task 0 failed"} : std::vector<std::string>{"0", "task 1 failed"};
    EXPECT_EQ(outcomes(results), expected);
    EXPECT_FALSE(gates->is(&Gates::started, 3));
    EXPECT_EQ(gates->running, 0u);
  }
}

}  // namespace
}  // namespace zuvo
