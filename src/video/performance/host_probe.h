// The sampler's view of the host: per-processor CPU use from tick differences,
// and memory and swap figures, refreshed from a HostStats source. Every read
// failure is silent: the figures keep their previous values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host_stats.h"
#include "video/performance/resource_sample.h"

namespace zuvo {

struct MemoryFigures {
  std::uint64_t total_bytes = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::uint64_t swap_total_bytes = 0;
  std::uint64_t swap_available_bytes = 0;
};

class HostProbe {
 public:
  using Clock = std::chrono::steady_clock;
  // CPU readings closer together than this are not repeated.
  static constexpr std::chrono::milliseconds kMinimumCpuRefreshInterval{200};

  explicit HostProbe(std::shared_ptr<platform::HostStats> stats);

  void refresh_cpu_info(Clock::time_point now = Clock::now());
  void refresh_memory_info();

  float system_cpu_percent() const { return system_cpu_percent_; }
  const std::vector<float>& processor_cpu_percents() const { return processor_cpu_percents_; }
  const MemoryFigures& memory() const { return memory_; }
  // Read from the system each time; zeros when it will not say.
  platform::LoadAverages load_averages() const;

 private:
  std::shared_ptr<platform::HostStats> stats_;
  std::uint64_t page_size_bytes_;
  std::vector<platform::ProcessorTicks> previous_ticks_;
  std::vector<float> processor_cpu_percents_;
  float system_cpu_percent_ = 0;
  std::optional<Clock::time_point> last_cpu_refresh_;
  MemoryFigures memory_;
};

// A sample of the probe's present figures. Without a previous sample the CPU
// values are none: the first reading has nothing to measure an interval against.
ResourceSample take_resource_sample(const HostProbe& probe, double at_seconds,
                                    std::optional<double> previous_at_seconds);

}  // namespace zuvo
