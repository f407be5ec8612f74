/*
 * Records stages, tool calls and host samples with their times, and publishes them as a report
 * file that is replaced whole. Each begin function appends an entry and returns its position,
 * which the matching finish function takes to close that entry. A change goes into content_, then
 * into the matching piece of text_, and a rewrite then joins the pieces into the file. Skipping
 * the middle step would leave the file out of step with snapshot(). Host samples arrive through
 * record_resource_sample and join the history only while a stage runs.
 */
#include "video/performance/performance_report.h"

#include <algorithm>
#include <compare>
#include <cstdio>
#include <variant>

#include "base/json.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/acceleration/stderr_evidence.h"
#include "video/workspace/temp_files.h"

namespace zuvo {
namespace {

constexpr std::string_view kWorkspaceArtifactsPrefix = ".marlet/artifacts/";

void warn_rewrite_failed(const Error& error) {
  // One write call, so lines from concurrent failures do not interleave.
  const std::string line = std::string(kReportUpdateFailedLine) + error.single_line() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Called when a stage begins, so an attempt that later fails or never launches still counts. For
// example, cut_render adds one to video_encode_attempts, while audio_mix changes neither total.
void count_attempt(PerformanceReportContent& content, PerformanceStage stage) {
  switch (attempt_counter(stage)) {
    case AttemptCounter::video_encode: content.video_encode_attempts = content.video_encode_attempts + 1; break;
    case AttemptCounter::transcription: content.transcription_attempts = content.transcription_attempts + 1; break;
    case AttemptCounter::none: break;
  }
}

// Adds the durations without merging overlaps: two closed events of 10 s that ran at the same time
// give 20. A running event has no duration yet and adds nothing.
double measured_stage_seconds(const std::vector<StageEvent>& events) {
  double sum = 0;
  for (const auto& event : events) {
    if (event.duration_seconds) sum += *event.duration_seconds;
  }
  return sum;
}

std::vector<std::uint64_t> running_ids(const std::vector<StageEvent>& events) {
  std::vector<std::uint64_t> ids;
  for (const auto& event : events) {
    if (event.status == StageStatus::running) ids.push_back(event.id);
  }
  return ids;
}

// What a child's standard error shows of the hardware it used.
struct StderrEvidence {
  bool hardware_decode = false;
  bool videotoolbox_encoder = false;
  bool metal_device = false;
};

// A child may print bytes that are not valid UTF-8, so they are converted before the searches.
// Empty input leaves all three flags false.
StderrEvidence evidence_of(std::string_view stderr_bytes) {
  if (stderr_bytes.empty()) return {};
  const std::string text = utf8_lossy(stderr_bytes);
  return {has_videotoolbox_decode_evidence(text), has_videotoolbox_encoder_evidence(text),
          has_metal_device_evidence(text)};
}

}  // namespace

// Members are initialised in the order the class declares them, so content_ is filled before text_
// and running_ are built from it. Declaring either one above content_ would make it read an object
// that does not exist yet.
PerformanceReport::PerformanceReport(std::filesystem::path path, Clock::time_point start_instant,
                                     PerformanceReportContent content, ResourceSample latest_sample)
    : path_(std::move(path)),
      start_instant_(start_instant),
      content_(std::move(content)),
      latest_sample_(std::move(latest_sample)),
      text_(content_),
      running_(running_ids(content_.events)) {}

PerformanceReportContent PerformanceReport::snapshot() const {
  std::lock_guard lock(mutex_);
  return content_;
}

ResourceSample PerformanceReport::latest_sample() const {
  std::lock_guard lock(mutex_);
  return latest_sample_;
}

double PerformanceReport::seconds_now() const { return seconds_between(start_instant_, Clock::now()); }

// An id is the event's index in content_.events, so no search is needed. The caller holds the
// mutex and must not keep the pointer after releasing it, since a later push_back may move the
// events.
StageEvent* PerformanceReport::running_event(std::uint64_t id) {
  if (id >= content_.events.size()) return nullptr;
  StageEvent& event = content_.events[id];
  return event.status == StageStatus::running ? &event : nullptr;
}

// The mutex stays held through the disk write because file_text_ is shared by all rewrites, and
// because two unordered writes could leave the older text in place.
Status PerformanceReport::rewrite() {
  text_.join(content_, file_text_);
  return write_performance_report(path_, file_text_);
}

void PerformanceReport::rewrite_or_warn() {
  if (auto written = rewrite(); !written.ok()) warn_rewrite_failed(written.error());
}

double seconds_between(PerformanceReport::Clock::time_point start, PerformanceReport::Clock::time_point now) {
  if (now <= start) return 0.0;
  const auto elapsed = now - start;
  // Splitting in integer arithmetic comes before the conversion to double: 2.5 s gives whole = 2
  // and nanos = 500000000, which add up to 2 + 0.5.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

Status write_performance_report(const std::filesystem::path& report_path, std::string_view text) {
  // The temporary file is made in the report's own folder because names can be exchanged or
  // renamed only within one file system.
  TempFile file = ZUVO_TRY(create_temp_file_in(report_path.parent_path()));
  if (auto wrote = platform::write_all(file.fd(), text); !wrote.ok()) {
    return path_error(std::move(wrote).error(), file.path());
  }
  // The report is rewritten at every event: publish without the flush a replacing rename starts.
  auto moved = persist_temp_file_exchanging(std::move(file), report_path);
  if (auto* failed = std::get_if<PersistError>(&moved)) return std::move(*failed).into_error();
  return {};
}

Status write_initial_report(PerformanceReport& report) {
  std::lock_guard lock(report.mutex_);
  return report.rewrite();
}

std::uint64_t begin_stage_event(PerformanceReport& report, PerformanceStage stage) {
  std::lock_guard lock(report.mutex_);
  auto& content = report.content_;
  const double t = report.seconds_now();
  content.elapsed_session_seconds = t;
  count_attempt(content, stage);
  StageEvent event;
  // Read before the push_back, so the id equals the index the event is about to take: with three
  // events stored, the new one gets id 3.
  event.id = content.events.size();
  event.stage = stage;
  event.start_seconds = t;
  // This is the sampler's last reading, not a fresh one, so it can be older than the event's
  // start.
  event.resources_at_start = report.latest_sample_;
  content.events.push_back(std::move(event));
  report.text_.set_event(content.events.back());
  report.running_.push_back(content.events.back().id);
  report.rewrite_or_warn();
  return content.events.size() - 1;
}

void finish_stage_event(PerformanceReport& report, std::uint64_t id, StageOutcome outcome,
                        std::optional<int> exit_code, std::string_view stderr_bytes) {
  // A child's whole standard error can be long: read it before taking the mutex.
  const StderrEvidence evidence = evidence_of(stderr_bytes);
  std::lock_guard lock(report.mutex_);
  StageEvent* event = report.running_event(id);
  if (event == nullptr) return;
  const double t = report.seconds_now();
  event->resources_at_end = report.latest_sample_;
  event->duration_seconds = t - event->start_seconds;
  event->status = status_of(outcome);
  event->exit_code = exit_code ? std::optional<I32>(*exit_code) : std::nullopt;
  event->hardware_decode_observed = evidence.hardware_decode;
  event->videotoolbox_encoder_observed = evidence.videotoolbox_encoder;
  event->metal_device_reported = evidence.metal_device;
  // The text piece is rebuilt only after the last field is set; a field changed below this line
  // would be missing from the file.
  report.text_.set_event(*event);
  std::erase(report.running_, id);
  auto& content = report.content_;
  content.elapsed_session_seconds = t;
  // Summed again from all events after this one got its duration, so the new total includes it.
  content.measured_stage_seconds = measured_stage_seconds(content.events);
  report.rewrite_or_warn();
}

void fail_stage_event(PerformanceReport& report, std::uint64_t id, FailureClass failure) {
  {
    std::lock_guard lock(report.mutex_);
    StageEvent* event = report.running_event(id);
    if (event == nullptr) return;
    // Stored while the event is still running, because running_event no longer finds it once
    // finish_stage_event has closed it.
    event->failure_class = failure;
    report.text_.set_event(*event);
  }
  // Called after the inner scope has released the mutex. finish_stage_event locks it again, and a
  // std::mutex must not be locked twice by one thread.
  finish_stage_event(report, id, StageOutcome::failed, std::nullopt, {});
}

std::size_t begin_tool_call(PerformanceReport& report, std::string_view tool) {
  std::lock_guard lock(report.mutex_);
  auto& content = report.content_;
  const double t = report.seconds_now();
  content.elapsed_session_seconds = t;
  ToolCallRecord call;
  call.tool = std::string(tool);
  call.start_seconds = t;
  content.tool_calls.push_back(std::move(call));
  report.text_.set_tool_call(content.tool_calls.size() - 1, content.tool_calls.back());
  report.rewrite_or_warn();
  return content.tool_calls.size() - 1;
}

void finish_tool_call(PerformanceReport& report, std::size_t index, bool succeeded) {
  std::lock_guard lock(report.mutex_);
  auto& content = report.content_;
  // A set duration is what marks a call as closed, whether it succeeded or failed.
  if (index >= content.tool_calls.size() || content.tool_calls[index].duration_seconds) return;
  const double t = report.seconds_now();
  ToolCallRecord& call = content.tool_calls[index];
  call.duration_seconds = t - call.start_seconds;
  call.succeeded = succeeded;
  report.text_.set_tool_call(index, call);
  content.elapsed_session_seconds = t;
  content.tool_call_seconds = tool_call_union_seconds(content.tool_calls);
  report.rewrite_or_warn();
}

std::string performance_report_path(const PerformanceReport& report) {
  return std::string(kWorkspaceArtifactsPrefix) + utf8_lossy(report.path().filename().native());
}

SampleRecording record_resource_sample(PerformanceReport& report, const ResourceSample& sample,
                                       bool checkpoint_due) {
  // Formatted before the lock so that other threads wait less; when no stage is running the text
  // is simply dropped.
  std::string entry_text = sample_entry_text(sample);
  std::lock_guard lock(report.mutex_);
  report.latest_sample_ = sample;
  auto& content = report.content_;
  // An open tool call alone does not count as running, so samples taken between stages only
  // refresh latest_sample_.
  if (report.running_.empty()) return SampleRecording::idle;
  for (const std::uint64_t id : report.running_) {
    StageEvent& event = content.events[id];
    // A sample can be measured before an event begins but recorded after it. One taken at 12.0 s
    // is not counted for an event that started at 12.3 s.
    if (event.start_seconds <= sample.at_seconds) {
      event.resource_sample_count = event.resource_sample_count + 1;
      report.text_.set_event(event);
    }
  }
  content.elapsed_session_seconds = sample.at_seconds;
  content.resource_samples.push_back(sample);
  // Without a checkpoint the sample stays in memory, and the next rewrite for any reason writes it
  // out.
  report.text_.append_sample(std::move(entry_text));
  if (!checkpoint_due) return SampleRecording::appended;
  report.rewrite_or_warn();
  return SampleRecording::checkpointed;
}

// Sorts the closed calls by start and sweeps once, growing one current interval until a gap ends
// it. Calls 0-2, 1-3, 3-4 and 6-7 merge into 0-4 and 6-7, giving 4 + 1 = 5 seconds.
double tool_call_union_seconds(const std::vector<ToolCallRecord>& calls) {
  struct Interval {
    double start;
    double end;
  };
  std::vector<Interval> intervals;
  for (const auto& call : calls) {
    if (call.duration_seconds) intervals.push_back({call.start_seconds, call.start_seconds + *call.duration_seconds});
  }
  if (intervals.empty()) return 0.0;
  // std::strong_order is a total order over doubles, NaN included, which keeps the comparison
  // valid for std::sort.
  std::sort(intervals.begin(), intervals.end(),
            [](const Interval& a, const Interval& b) { return std::strong_order(a.start, b.start) < 0; });
  double sum = 0;
  Interval current = intervals.front();
  for (std::size_t i = 1; i < intervals.size(); ++i) {
    const Interval& next = intervals[i];
    if (next.start <= current.end) {
      // The larger end is kept because a call can lie wholly inside an earlier one: 2-3 after 1-5
      // must leave the end at 5.
      current.end = std::max(current.end, next.end);
    } else {
      sum += current.end - current.start;
      current = next;
    }
  }
  return sum + (current.end - current.start);
}

}  // namespace zuvo
