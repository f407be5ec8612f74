// Whole-host statistics for the performance report's sampler, behind an
// interface so tests can feed readings of their own. The Linux source reads
// /proc/stat, /proc/meminfo, sysconf and getloadavg and hands the figures over
// in the terms of the macOS counters the report's formulas were written for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zuvo::platform {

// Cumulative ticks of one logical processor since it came online.
struct ProcessorTicks {
  std::uint32_t processor = 0;  // the N of "cpuN"
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  std::uint64_t idle = 0;
  std::uint64_t nice = 0;
};

// Page counts named after the macOS virtual-memory statistics.
struct VmPageCounts {
  std::uint64_t free = 0;
  std::uint64_t active = 0;
  std::uint64_t inactive = 0;
  std::uint64_t wired = 0;
  std::uint64_t speculative = 0;
  std::uint64_t purgeable = 0;
  std::uint64_t compressor = 0;
};

struct SwapUsage {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

using LoadAverages = std::array<double, 3>;  // 1, 5 and 15 minutes

class HostStats {
 public:
  virtual ~HostStats() = default;

  virtual std::uint64_t page_size_bytes() = 0;
  virtual Result<std::vector<ProcessorTicks>> processor_ticks() = 0;
  virtual Result<VmPageCounts> vm_page_counts() = 0;
  virtual Result<SwapUsage> swap_usage() = 0;
  virtual Result<std::uint64_t> memory_size_bytes() = 0;
  virtual Result<LoadAverages> load_averages() = 0;
};

// The running host's statistics.
std::shared_ptr<HostStats> system_host_stats();

// The readers' parsers, on the text of /proc/stat and /proc/meminfo.
Result<std::vector<ProcessorTicks>> parse_proc_stat(std::string_view text);
Result<VmPageCounts> parse_meminfo_pages(std::string_view text, std::uint64_t page_size_bytes);
Result<SwapUsage> parse_meminfo_swap(std::string_view text);

}  // namespace zuvo::platform
