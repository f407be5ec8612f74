// The per-process performance report: a content-free record of measured
// stages, tool calls and host samples, rewritten whole into its file in the
// artifacts folder after every change. One mutex guards the content and every
// rewrite, so the file always shows one consistent state. After start-up a
// failed rewrite never fails the caller: it is told on standard error and the
// next rewrite writes everything again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "video/performance/performance_records.h"
#include "video/performance/performance_stage.h"
#include "video/performance/report_text.h"
#include "video/performance/resource_sample.h"

namespace zuvo {

inline constexpr std::string_view kReportUpdateFailedLine =
    "Zuvo performance report update FAILED; report may be incomplete: ";

// What the host sampler's pass did to the report.
enum class SampleRecording : std::uint8_t {
  idle,          // nothing ran: only the latest sample was replaced
  appended,      // appended to resource_samples and counted by the running events
  checkpointed,  // appended, then the report was rewritten
};

// Shared as std::shared_ptr; the host sampler holds only a weak reference.
class PerformanceReport {
 public:
  using Clock = std::chrono::steady_clock;

  PerformanceReport(std::filesystem::path path, Clock::time_point start_instant,
                    PerformanceReportContent content, ResourceSample latest_sample);
  PerformanceReport(const PerformanceReport&) = delete;
  PerformanceReport& operator=(const PerformanceReport&) = delete;

  // Fixed for the life of the report; read without the mutex.
  const std::filesystem::path& path() const { return path_; }
  Clock::time_point start_instant() const { return start_instant_; }

  // Copies taken under the mutex.
  PerformanceReportContent snapshot() const;
  ResourceSample latest_sample() const;

 private:
  friend std::uint64_t begin_stage_event(PerformanceReport&, PerformanceStage);
  friend void finish_stage_event(PerformanceReport&, std::uint64_t, StageOutcome, std::optional<int>,
                                 std::string_view);
  friend void fail_stage_event(PerformanceReport&, std::uint64_t, FailureClass);
  friend std::size_t begin_tool_call(PerformanceReport&, std::string_view);
  friend void finish_tool_call(PerformanceReport&, std::size_t, bool);
  friend SampleRecording record_resource_sample(PerformanceReport&, const ResourceSample&, bool);
  friend Status write_initial_report(PerformanceReport&);

  double seconds_now() const;
  // The running event with this id, or none.
  StageEvent* running_event(std::uint64_t id);
  // The caller holds the mutex for these two.
  Status rewrite();
  void rewrite_or_warn();

  const std::filesystem::path path_;
  const Clock::time_point start_instant_;
  mutable std::mutex mutex_;
  PerformanceReportContent content_;
  ResourceSample latest_sample_;
  // The file's text in pieces, following the content.
  ReportText text_;
  // The joined file, its storage kept from one rewrite to the next.
  std::string file_text_;
  // Ids of the events still running, so a sample needs no walk over every event.
  std::vector<std::uint64_t> running_;
};

// Seconds from `start` to `now` (whole seconds plus nanoseconds / 1e9); 0 when
// `now` is earlier.
double seconds_between(PerformanceReport::Clock::time_point start, PerformanceReport::Clock::time_point now);

// Writes the report's whole text (the content pretty-printed) with one write
// into a temporary file beside the report and puts it in the report's place in
// one exchange of names (a rename where there is no report yet). On failure the
// previous report is left as it was and the temporary file is removed.
Status write_performance_report(const std::filesystem::path& report_path, std::string_view text);

// The first write at start-up; unlike later rewrites, its failure is returned.
Status write_initial_report(PerformanceReport& report);

// Opens an event and gives its id. Stages that encode video or transcribe add
// to their attempt totals.
std::uint64_t begin_stage_event(PerformanceReport& report, PerformanceStage stage);

// Closes a running event. `stderr_bytes` (empty for in-process stages and
// launch failures) sets the hardware evidence flags. An id that is unknown or
// already closed changes nothing: a closed event never changes again.
void finish_stage_event(PerformanceReport& report, std::uint64_t id, StageOutcome outcome,
                        std::optional<int> exit_code, std::string_view stderr_bytes);

// Closes a running in-process event as failed, with its failure class.
void fail_stage_event(PerformanceReport& report, std::uint64_t id, FailureClass failure);

// Opens a tool-call record and gives its position.
std::size_t begin_tool_call(PerformanceReport& report, std::string_view tool);

// Closes a tool-call record and recomputes tool_call_seconds. An unknown or
// already closed position changes nothing.
void finish_tool_call(PerformanceReport& report, std::size_t index, bool succeeded);

// ".marlet/artifacts/" and the report's file name, as tool results show it.
std::string performance_report_path(const PerformanceReport& report);

// Replaces the latest sample; while any event runs, also appends the sample,
// counts it for the running events that began no later than it, and rewrites
// the file when `checkpoint_due`.
SampleRecording record_resource_sample(PerformanceReport& report, const ResourceSample& sample,
                                       bool checkpoint_due);

// Length of the union of the closed calls' intervals; overlapping and touching
// intervals count once, open calls add nothing.
double tool_call_union_seconds(const std::vector<ToolCallRecord>& calls);

}  // namespace zuvo
