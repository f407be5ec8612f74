/*
 * Builds the report's first content, puts it on disk and hands it to a background sampler. The
 * steps of start_performance_report run in a fixed order: create the file, merge the gathered
 * facts into the build's own, take one sample, write, then start the sampler. The sampler comes
 * last and receives the same probe and start instant, so its samples continue the time line begun
 * here.
 */
#include "video/performance/report_start.h"

#include "platform/executable_path.h"
#include "platform/host_identity.h"
#include "video/performance/host_probe.h"
#include "video/performance/performance_texts.h"
#include "video/performance/report_facts.h"
#include "video/workspace/temp_files.h"

namespace zuvo {
namespace {

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

Result<std::filesystem::path> create_report_file(const std::filesystem::path& artifacts_dir) {
  TempBuilder builder;
  builder.prefix = std::string(kReportFilePrefix);
  builder.suffix = std::string(kReportFileSuffix);
  builder.random_length = kReportFileRandomLength;
  TempFile file = ZUVO_TRY(create_temp_file_with(builder, artifacts_dir));
  // Kept for good: the report outlives the process. Its handle closes here.
  return keep_temp_file(std::move(file)).path;
}

// Fills what needs no gathered facts. The caller adds FFmpeg's version, the binary's hash, the
// chip and the memory size afterwards.
PerformanceReportContent fresh_content(ToolSource tool_source) {
  PerformanceReportContent content;
  content.tool_source = tool_source;
  content.schema_version = kReportSchemaVersion;
  content.zuvo_version = ZUVO_VERSION;
  content.os = std::string(platform::operating_system_name());
  content.arch = platform::machine_architecture();
  content.logical_cpus = static_cast<std::uint32_t>(online_processors());
  content.debug_build = kDebugBuild;
  content.coverage = std::string(kPerformanceCoverageText);
  content.privacy = std::string(kPerformancePrivacyText);
  content.resource_coverage = std::string(kResourceCoverageText);
  return content;
}

HostFactSources host_fact_sources(const ReportStartOptions& options) {
  return HostFactSources{options.sysctl_program, options.locate_executable ? options.locate_executable()
                                                                           : platform::current_executable_path()};
}

}  // namespace

// Not a coroutine: the options are read, and a given locator is called, before this returns rather
// than when the task is awaited.
Task<ReportFacts> gather_host_facts(const ReportStartOptions& options) {
  return gather_host_facts(host_fact_sources(options));
}

Task<Result<std::shared_ptr<PerformanceReport>>> start_performance_report(std::filesystem::path artifacts_dir,
                                                                          ToolSource tool_source,
                                                                          ReportFacts facts,
                                                                          ReportStartOptions options) {
  const std::filesystem::path report_path = ZUVO_CO_TRY(create_report_file(artifacts_dir));

  PerformanceReportContent content = fresh_content(tool_source);
  content.ffmpeg_version = std::move(facts.ffmpeg_version);
  content.binary_sha256 = std::move(facts.binary.sha256);
  content.binary_sha256_unavailable = facts.binary.unavailable;
  content.chip = std::move(facts.chip);
  if (facts.memory_bytes) content.memory_bytes = U64(*facts.memory_bytes);

  // Taken before the probe is refreshed, so the first sample's time includes the refresh: if that
  // takes 3 ms, the sample stands at about 0.003 s.
  const auto start_instant = PerformanceReport::Clock::now();
  HostProbe probe(options.host_stats ? options.host_stats : platform::system_host_stats());
  probe.refresh_cpu_info();
  probe.refresh_memory_info();
  const double first_at_seconds = seconds_between(start_instant, PerformanceReport::Clock::now());
  // There is no earlier sample to measure from, hence the nullopt.
  ResourceSample first_sample = take_resource_sample(probe, first_at_seconds, std::nullopt);

  auto report = std::make_shared<PerformanceReport>(report_path, start_instant, std::move(content),
                                                    std::move(first_sample));
  // Must come before the sampler starts: until then no other thread knows the report, so this
  // write cannot meet a checkpoint.
  ZUVO_CO_TRY(write_initial_report(*report));
  ZUVO_CO_TRY(start_resource_sampler(report, std::move(probe), start_instant, first_at_seconds,
                                     options.sampler_timing));
  co_return report;
}

}  // namespace zuvo
