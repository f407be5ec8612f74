// Start-up of the per-process performance report.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "platform/host_stats.h"
#include "video/engine/tool_paths.h"
#include "video/performance/performance_report.h"
#include "video/performance/report_facts.h"
#include "video/performance/resource_sampler.h"

namespace zuvo {

inline constexpr std::string_view kReportFilePrefix = "zuvo-performance-";
inline constexpr std::string_view kReportFileSuffix = ".json";
inline constexpr std::size_t kReportFileRandomLength = 6;
inline constexpr std::string_view kSysctlProgram = "/usr/sbin/sysctl";
inline constexpr unsigned kReportSchemaVersion = 3;

// What start-up reads from the host; tests replace each part.
struct ReportStartOptions {
  std::filesystem::path sysctl_program{kSysctlProgram};
  // None: the running host's statistics.
  std::shared_ptr<platform::HostStats> host_stats;
  // None: the running executable.
  std::function<Result<std::filesystem::path>()> locate_executable;
  SamplerTiming sampler_timing;
};

// The report's facts from the options' sysctl and the running executable, side by side,
// before the report exists. FFmpeg's version is left none: start-up reads it from FFmpeg's
// required-tool check, gathered beside this.
Task<ReportFacts> gather_host_facts(const ReportStartOptions& options);

// Creates the report file exclusively in `artifacts_dir` under a random name, fills in the
// gathered host facts, takes the first host sample, writes the file once and starts the
// sampler thread. Fails when the file cannot be created or first written, or the thread
// cannot start; the file stays on disk in every case.
Task<Result<std::shared_ptr<PerformanceReport>>> start_performance_report(std::filesystem::path artifacts_dir,
                                                                          ToolSource tool_source,
                                                                          ReportFacts facts,
                                                                          ReportStartOptions options);

}  // namespace zuvo
