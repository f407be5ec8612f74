// The host sampler behind thread "zuvo-resources": every sample period it
// refreshes the probe, replaces the report's latest sample and, while any event
// runs, appends the sample and checkpoints the file at most once per
// checkpoint period. It holds the report weakly and ends once it is gone.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "video/performance/host_probe.h"
#include "video/performance/performance_report.h"

namespace zuvo {

inline constexpr std::string_view kResourceSamplerThreadName = "zuvo-resources";

struct SamplerTiming {
  std::chrono::milliseconds sample_period{2000};
  std::chrono::milliseconds checkpoint_period{10000};
};

class ResourceSampler {
 public:
  using Clock = PerformanceReport::Clock;

  // `first_at_seconds` is the start-up sample's; `last_write` starts the
  // checkpoint clock (the thread's start in normal use).
  ResourceSampler(std::weak_ptr<PerformanceReport> report, HostProbe probe, Clock::time_point start_instant,
                  double first_at_seconds, SamplerTiming timing, Clock::time_point last_write);

  // One pass, as after a sleep ending at `now`; none once the report is gone.
  std::optional<SampleRecording> pass(Clock::time_point now);

  // Sleeps and passes until the report is gone.
  void run();

 private:
  std::weak_ptr<PerformanceReport> report_;
  HostProbe probe_;
  Clock::time_point start_instant_;
  double previous_at_seconds_;
  SamplerTiming timing_;
  Clock::time_point last_write_;
};

// Runs `sampler` on a detached thread named "zuvo-resources"; nothing waits for it.
Status start_resource_sampler(std::weak_ptr<PerformanceReport> report, HostProbe probe,
                              ResourceSampler::Clock::time_point start_instant, double first_at_seconds,
                              SamplerTiming timing);

}  // namespace zuvo
