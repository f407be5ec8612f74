/*
 * Turns raw host counters into CPU percentages and memory figures and copies them into samples.
 * The two refresh methods store their results in the probe, and take_resource_sample reads what
 * they left, so refresh before sampling; only the load averages are read at that moment. CPU use
 * is a difference between two tick readings, so each successful refresh keeps its ticks for the
 * next one.
 */
#include "video/performance/host_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zuvo {
namespace {

std::uint64_t busy_ticks(const platform::ProcessorTicks& ticks) { return ticks.user + ticks.system + ticks.nice; }

// Values outside the 32-bit range stop at its nearest end instead of wrapping.
std::int32_t saturate_to_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::uint64_t saturate_to_u64(unsigned __int128 value) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return value > kMax ? kMax : static_cast<std::uint64_t>(value);
}

// Matches by processor number, not position, so a processor that appears or drops out does not
// shift the others. The pointer is into `readings` and lasts only while that vector is unchanged.
const platform::ProcessorTicks* find_processor(const std::vector<platform::ProcessorTicks>& readings,
                                               std::uint32_t processor) {
  const auto found = std::find_if(readings.begin(), readings.end(),
                                  [&](const platform::ProcessorTicks& t) { return t.processor == processor; });
  return found == readings.end() ? nullptr : &*found;
}

// Percent of ticks spent busy since `previous`, or since the processor came
// online when there is no previous reading.
float processor_cpu_percent(const platform::ProcessorTicks& now, const platform::ProcessorTicks* previous) {
  // With busy ticks going from 100 to 160 and idle ticks from 300 to 440, the result is 60 / (60 +
  // 140), or 30 percent.
  std::uint64_t busy = busy_ticks(now);
  std::int64_t idle = static_cast<std::int64_t>(now.idle);
  if (previous != nullptr) {
    // A counter that went backwards (a processor back online) has done no work since.
    busy = busy >= busy_ticks(*previous) ? busy - busy_ticks(*previous) : 0;
    idle = static_cast<std::int64_t>(now.idle - previous->idle);
  }
  const float busy_f = static_cast<float>(busy);
  const float percent = busy_f / (busy_f + static_cast<float>(saturate_to_i32(idle))) * 100.0F;
  // No ticks passed: 0/0.
  return std::isfinite(percent) ? percent : 0.0F;
}

}  // namespace

// `stats` must not be null, as the page size is read from it at once and kept for the probe's
// life. stats_ is declared before page_size_bytes_, so it is set first.
HostProbe::HostProbe(std::shared_ptr<platform::HostStats> stats)
    : stats_(std::move(stats)), page_size_bytes_(stats_->page_size_bytes()) {}

void HostProbe::refresh_cpu_info(Clock::time_point now) {
  // The first call always reads. One that comes within 200 ms of the last successful reading
  // leaves the figures as they are.
  if (last_cpu_refresh_ && now - *last_cpu_refresh_ < kMinimumCpuRefreshInterval) return;
  auto ticks = stats_->processor_ticks();
  if (!ticks.ok()) {
    // The per-processor figures, the previous ticks and the refresh time stay, so the next call
    // reads again and measures from the last good reading.
    system_cpu_percent_ = 0;
    return;
  }
  processor_cpu_percents_.clear();
  float sum = 0;
  for (const auto& reading : *ticks) {
    const float percent = processor_cpu_percent(reading, find_processor(previous_ticks_, reading.processor));
    processor_cpu_percents_.push_back(percent);
    sum += percent;
  }
  // The plain mean over processors: 40 and 80 percent give 60.
  system_cpu_percent_ = ticks->empty() ? 0.0F : sum / static_cast<float>(ticks->size());
  // Replaced only after the loop, which still looks up the old readings.
  previous_ticks_ = std::move(ticks).value();
  last_cpu_refresh_ = now;
}

void HostProbe::refresh_memory_info() {
  if (auto swap = stats_->swap_usage(); swap.ok()) {
    memory_.swap_total_bytes = swap->total_bytes;
    memory_.swap_available_bytes = swap->available_bytes;
  }
  // The physical size is asked for until a reading gives a nonzero one, then kept.
  if (memory_.total_bytes == 0) {
    if (auto size = stats_->memory_size_bytes(); size.ok()) memory_.total_bytes = *size;
  }
  auto pages = stats_->vm_page_counts();
  // The available and used figures keep their last values, though the swap figures above may
  // already be new.
  if (!pages.ok()) return;
  using Wide = unsigned __int128;
  // Free 100, inactive 200 and purgeable 50 less 80 compressed leaves 270 pages available. The
  // sums and the products with the page size are made in 128 bits, so they cannot wrap before
  // being saturated.
  const Wide reclaimable = Wide(pages->free) + pages->inactive + pages->purgeable;
  // Compressed memory larger than what could be reclaimed leaves nothing available.
  const Wide available_pages = reclaimable > pages->compressor ? reclaimable - pages->compressor : 0;
  const Wide used_pages = Wide(pages->compressor) + pages->active + pages->wired + pages->speculative;
  memory_.available_bytes = saturate_to_u64(available_pages * page_size_bytes_);
  memory_.used_bytes = saturate_to_u64(used_pages * page_size_bytes_);
}

platform::LoadAverages HostProbe::load_averages() const {
  auto loads = stats_->load_averages();
  return loads.ok() ? *loads : platform::LoadAverages{};
}

ResourceSample take_resource_sample(const HostProbe& probe, double at_seconds,
                                    std::optional<double> previous_at_seconds) {
  ResourceSample sample;
  sample.at_seconds = at_seconds;
  if (previous_at_seconds) {
    sample.cpu_interval_seconds = at_seconds - *previous_at_seconds;
    sample.system_cpu_percent = probe.system_cpu_percent();
  }
  const auto loads = probe.load_averages();
  sample.load_average.assign(loads.begin(), loads.end());
  const MemoryFigures& memory = probe.memory();
  sample.memory_total_bytes = memory.total_bytes;
  sample.memory_used_bytes = memory.used_bytes;
  sample.memory_available_bytes = memory.available_bytes;
  // Swap reported as more available than its total counts as 0 used instead of wrapping round.
  sample.swap_used_bytes =
      memory.swap_total_bytes > memory.swap_available_bytes ? memory.swap_total_bytes - memory.swap_available_bytes : 0;
  sample.swap_total_bytes = memory.swap_total_bytes;
  return sample;
}

}  // namespace zuvo
