// One snapshot of the whole host, as the performance report stores it.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"

namespace zuvo {

// Carries one reading of the host together with its own description for the record layer: fields()
// ties each member to its key and meaning, and the report's text is made from that through
// write_record. A member added to the struct needs an entry in the tuple as well, or it has no
// key.
struct ResourceSample {
  double at_seconds = 0;
  // Absent rather than 0, so a reader can tell "not measured yet" from an idle host. Samples at
  // 10.0 and 12.0 seconds give an interval of 2.0.
  std::optional<double> cpu_interval_seconds;  // none for a probe's first sample
  std::optional<float> system_cpu_percent;     // none for a probe's first sample
  std::vector<double> load_average;            // 1, 5 and 15 minutes
  U64 memory_total_bytes;
  U64 memory_used_bytes;
  // Not the total less the used bytes: the two figures sum different kinds of memory and need not
  // add up to the total.
  U64 memory_available_bytes;
  U64 swap_used_bytes;
  U64 swap_total_bytes;

  static constexpr std::string_view record_name = "ResourceSample";
  static constexpr auto fields() {
    using R = ResourceSample;
    return std::tuple{
        field("at_seconds", &R::at_seconds, "Seconds since the report's start."),
        field("cpu_interval_seconds", &R::cpu_interval_seconds, "Seconds since the previous sample."),
        field("system_cpu_percent", &R::system_cpu_percent, "Whole-host CPU use over that interval, 0 to 100."),
        field("load_average", &R::load_average, "The 1-, 5- and 15-minute load averages."),
        field("memory_total_bytes", &R::memory_total_bytes, "Physical memory size."),
        field("memory_used_bytes", &R::memory_used_bytes, "Active, wired, compressor and speculative memory."),
        field("memory_available_bytes", &R::memory_available_bytes,
              "Free, inactive and purgeable memory less the compressor's, at least 0."),
        field("swap_used_bytes", &R::swap_used_bytes, "Swap in use."),
        field("swap_total_bytes", &R::swap_total_bytes, "Swap size."),
    };
  }
};

}  // namespace zuvo
