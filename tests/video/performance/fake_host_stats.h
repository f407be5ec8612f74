// Host statistics that a test sets by hand, and a report started on them.
#pragma once

#include <mutex>
#include <utility>

#include "base/async.h"
#include "platform/host_stats.h"
#include "video/performance/report_start.h"

namespace zuvo::testing {

// Answers each query from one State guarded by a mutex, so a test can change figures while a
// report reads them from another thread. Each fail flag turns its own query into an error and
// leaves the stored figures as they are.
class FakeHostStats final : public platform::HostStats {
 public:
  struct State {
    std::uint64_t page_size_bytes = 4096;
    // The fields are processor, user, system, idle and nice ticks. Taken as totals, processor 0
    // was busy for 150 of 1000 ticks (15%) and processor 1 for 200 of 1000 (20%).
    std::vector<platform::ProcessorTicks> ticks{{0, 100, 50, 850, 0}, {1, 200, 0, 800, 0}};
    bool ticks_fail = false;
    platform::VmPageCounts pages{.free = 1000, .active = 300, .inactive = 200, .wired = 100};
    bool pages_fail = false;
    platform::SwapUsage swap{.total_bytes = 8192, .available_bytes = 6144};
    bool swap_fail = false;
    std::uint64_t memory_size_bytes = 1u << 30;
    bool memory_size_fail = false;
    platform::LoadAverages loads{1.5, 1.25, 1.0};
    bool loads_fail = false;
    int tick_reads = 0;
    int memory_size_reads = 0;
  };

  // The change runs with the lock held, so it must not call back into this object: the mutex is
  // not recursive.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(mutex_);
    change(state_);
  }
  // Returns a copy, which the caller can read without the lock and which later updates don't
  // alter.
  State state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

  std::uint64_t page_size_bytes() override { return state().page_size_bytes; }
  Result<std::vector<platform::ProcessorTicks>> processor_ticks() override {
    std::lock_guard lock(mutex_);
    // Counted before the fail flag is looked at, so failed reads count too. The lock is taken here
    // directly because state() would lock the same mutex a second time.
    ++state_.tick_reads;
    if (state_.ticks_fail) return Error("ticks unavailable");
    return state_.ticks;
  }
  Result<platform::VmPageCounts> vm_page_counts() override {
    // One copy serves both the flag and the figures, so an update in between cannot mix two
    // states.
    const State now = state();
    if (now.pages_fail) return Error("statistics unavailable");
    return now.pages;
  }
  Result<platform::SwapUsage> swap_usage() override {
    const State now = state();
    if (now.swap_fail) return Error("swap unavailable");
    return now.swap;
  }
  Result<std::uint64_t> memory_size_bytes() override {
    std::lock_guard lock(mutex_);
    ++state_.memory_size_reads;
    if (state_.memory_size_fail) return Error("size unavailable");
    return state_.memory_size_bytes;
  }
  Result<platform::LoadAverages> load_averages() override {
    const State now = state();
    if (now.loads_fail) return Error("loads unavailable");
    return now.loads;
  }

 private:
  mutable std::mutex mutex_;
  State state_;
};

// A sampler that never wakes during a test: passes are driven by hand.
inline SamplerTiming dormant_sampler() {
  return SamplerTiming{std::chrono::hours(24), std::chrono::hours(24)};
}

// The report's facts, then the report, as start-up gathers and starts it.
inline Task<Result<std::shared_ptr<PerformanceReport>>> gather_and_start_report(std::filesystem::path artifacts_dir,
                                                                                ReportStartOptions options,
                                                                                std::filesystem::path ffmpeg) {
  // The steps run one after another: the version must be in the facts before they are moved into
  // the report, and options is moved only in the last step, when gather_host_facts is done with
  // it.
  auto checking = check_required_tool_keeping_output(ffmpeg);
  const CheckedToolOutput checked = co_await std::move(checking);
  auto gathering = gather_host_facts(options);
  ReportFacts facts = co_await std::move(gathering);
  facts.ffmpeg_version = ffmpeg_version_from_check(checked);
  auto starting = start_performance_report(std::move(artifacts_dir), ToolSource::bundled, std::move(facts),
                                           std::move(options));
  co_return co_await std::move(starting);
}

inline Result<std::shared_ptr<PerformanceReport>> start_report_blocking(const std::filesystem::path& artifacts_dir,
                                                                        ReportStartOptions options,
                                                                        std::filesystem::path ffmpeg = "ffmpeg") {
  // The runtime lives only for this call, while the returned report goes on without it.
  Runtime runtime(2);
  return runtime.block_on(gather_and_start_report(artifacts_dir, std::move(options), std::move(ffmpeg)));
}

}  // namespace zuvo::testing
