#include "base/blocking_work.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/run_alongside.h"
#include "support/eventually.h"

namespace zuvo {
namespace {

TEST(BlockingWorkTest, TheValueComesFromAnotherThreadBackToTheTask) {
  Runtime runtime(1);
  auto task = []() -> Task<std::pair<std::thread::id, std::thread::id>> {
    const auto caller = std::this_thread::get_id();
    auto working = run_blocking([](std::stop_token) { return std::this_thread::get_id(); });
    const auto worker = co_await std::move(working);
    // One runtime worker: being back on it means the task resumed on its own executor.
    EXPECT_EQ(std::this_thread::get_id(), caller);
    co_return std::pair{caller, worker};
  };
  const auto [caller, worker] = runtime.block_on(task());
  EXPECT_NE(caller, worker);
}

// Work that runs until asked to stop, beside a main task that fails once the work runs: the
// failure cancels the work, and the call returns only after the work has seen the request
// and ended.
TEST(BlockingWorkTest, ACancelledTaskWaitsForItsWorkToStop) {
  Runtime runtime(2);
  struct Flags {
    std::atomic<bool> started{false}, ended{false};
  };
  auto flags = std::make_shared<Flags>();
  auto task = [](std::shared_ptr<Flags> flags) -> Task<Result<std::pair<int, bool>>> {
    auto failing = [](std::shared_ptr<Flags> flags) -> Task<Result<int>> {
      auto running = testing::eventually_async([flags] { return flags->started.load(); });
      if (!co_await std::move(running)) co_return Error("the work never started");
      co_return Error("main failed");
    }(flags);
    auto working = run_blocking([flags](std::stop_token stop) {
      flags->started.store(true);
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      flags->ended.store(true);
      return true;
    });
    auto both = run_alongside(std::move(failing), std::move(working));
    co_return co_await std::move(both);
  };
  const auto result = runtime.block_on(task(flags));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().single_line(), "main failed");
  EXPECT_TRUE(flags->ended.load()) << "the work had ended before the call returned";
}

TEST(BlockingWorkTest, AnExceptionOfTheWorkReachesTheTask) {
  Runtime runtime(1);
  auto task = []() -> Task<bool> {
    try {
      auto working = run_blocking([](std::stop_token) -> int { throw std::runtime_error("broken"); });
      co_await std::move(working);
    } catch (const std::runtime_error& failure) {
      co_return std::string(failure.what()) == "broken";
    }
    co_return false;
  };
  EXPECT_TRUE(runtime.block_on(task()));
}

}  // namespace
}  // namespace zuvo
