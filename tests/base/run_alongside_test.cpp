#include "base/run_alongside.h"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zuvo
