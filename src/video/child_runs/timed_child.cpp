#include "video/child_runs/timed_child.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "video/acceleration/stderr_evidence.h"

namespace zuvo {

namespace {

// Closes a run's event exactly once. A run that never reaches its outcome (an
// exception, or its frame destroyed with the runtime) ends as failed with
// nothing observed: a running event would keep the sampler appending for the
// rest of the process.
class RunEvent {
 public:
  RunEvent(std::shared_ptr<PerformanceReport> report, PerformanceStage stage)
      : report_(std::move(report)), id_(begin_stage_event(*report_, stage)) {}
  RunEvent(const RunEvent&) = delete;
  RunEvent& operator=(const RunEvent&) = delete;
  ~RunEvent() {
    if (open_) finish_stage_event(*report_, id_, StageOutcome::failed, std::nullopt, {});
  }

  void close(StageOutcome outcome, std::optional<int> exit_code, std::string_view stderr_bytes) {
    open_ = false;
    finish_stage_event(*report_, id_, outcome, exit_code, stderr_bytes);
  }

 private:
  std::shared_ptr<PerformanceReport> report_;
  std::uint64_t id_;
  bool open_ = true;
};

// A cancelled run counts as failed whatever its exit: its work was thrown away. An exit
// that is not `judged` says nothing of the child's own work.
void close_run(RunEvent& event, const platform::ChildRun& run, bool judged = true) {
  const bool succeeded = (!judged || run.output.exit.success()) && !run.cancelled;
  event.close(succeeded ? StageOutcome::succeeded : StageOutcome::failed, run.output.exit.code,
              run.output.stderr_lines.kept_text());
}

// Beside the lines the caller reads, the first line of each kind of hardware evidence, which
// the report and the renders' acceleration blocks read.
void keep_evidence_lines(platform::ChildCommand& command) {
  auto evidence = std::make_shared<HardwareEvidenceLines>();
  command.keep_stderr_line = [caller = std::move(command.keep_stderr_line), evidence](std::string_view line) {
    const bool read = caller && caller(line);
    return evidence->first_of_its_kind(line) || read;
  };
}

}  // namespace

Task<Result<platform::ChildOutput>> run_timed_child(std::shared_ptr<PerformanceReport> report,
                                                    PerformanceStage stage, platform::ChildCommand command) {
  // Begun before the start, so the launch itself is measured.
  RunEvent event(std::move(report), stage);
  command.discard_stdout = false;
  command.discard_stderr = false;
  keep_evidence_lines(command);
  auto running = platform::run_child_observed(std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) {
    event.close(StageOutcome::launch_failed, std::nullopt, {});
    co_return std::move(ran).error();
  }
  close_run(event, *ran);
  if (ran->cancelled) co_return Error("child process cancelled", ErrorKind::cancelled);
  co_return std::move(ran->output);
}

Task<Result<platform::PipelineRun>> run_timed_pipeline(std::shared_ptr<PerformanceReport> report,
                                                       PerformanceStage source_stage, platform::ChildCommand source,
                                                       PerformanceStage sink_stage, platform::ChildCommand sink,
                                                       platform::StreamRelay& relay) {
  RunEvent source_event(report, source_stage);
  RunEvent sink_event(std::move(report), sink_stage);
  source.discard_stderr = false;
  sink.discard_stderr = false;
  keep_evidence_lines(source);
  keep_evidence_lines(sink);
  auto running = platform::run_child_pipeline(std::move(source), std::move(sink), relay);
  auto ran = co_await std::move(running);
  if (!ran.ok()) {
    source_event.close(StageOutcome::launch_failed, std::nullopt, {});
    sink_event.close(StageOutcome::launch_failed, std::nullopt, {});
    co_return std::move(ran).error();
  }
  // A source stopped because its sink was done is not a failure of the source.
  close_run(source_event, ran->source, !ran->sink_closed_early);
  close_run(sink_event, ran->sink);
  if (ran->sink.cancelled) co_return Error("child process cancelled", ErrorKind::cancelled);
  co_return std::move(ran).value();
}

std::string stderr_excerpt(const platform::ChildStderr& stderr_lines) {
  std::vector<std::string_view> lines(stderr_lines.errors.begin(), stderr_lines.errors.end());
  if (lines.size() > kStderrExcerptMaxLines) lines.resize(kStderrExcerptMaxLines);
  const std::size_t others = std::min(kStderrExcerptMaxLines - lines.size(), stderr_lines.tail.size());
  lines.insert(lines.end(), stderr_lines.tail.end() - static_cast<std::ptrdiff_t>(others), stderr_lines.tail.end());
  std::string excerpt;
  for (std::string_view line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!excerpt.empty()) excerpt += kStderrExcerptSeparator;
    excerpt += utf8_lossy(line);
  }
  return excerpt;
}

std::string stderr_excerpt(std::string_view stderr_bytes) {
  return stderr_excerpt(platform::read_stderr(stderr_bytes));
}

Error child_failure(std::string_view what, const platform::ChildOutput& output) {
  if (output.exit.signal) return Error(std::string(what) + " was killed by signal " + std::to_string(*output.exit.signal));
  return Error(std::string(what) + " failed: " + stderr_excerpt(output.stderr_lines));
}

}  // namespace zuvo
