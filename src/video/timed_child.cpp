#include "video/timed_child.h"

#include <vector>

#include "base/text.h"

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
              run.output.stderr_bytes);
}

}  // namespace

Task<Result<platform::ChildOutput>> run_timed_child(std::shared_ptr<PerformanceReport> report,
                                                    PerformanceStage stage, platform::ChildCommand command) {
  // Begun before the start, so the launch itself is measured.
  RunEvent event(std::move(report), stage);
  command.discard_stdout = false;
  command.discard_stderr = false;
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

std::string stderr_excerpt(std::string_view stderr_bytes) {
  const std::string text = utf8_lossy(stderr_bytes);
  std::vector<std::string_view> kept;
  for (const auto line : split_lines(text)) {
    if (!is_blank(line)) kept.push_back(line);
  }
  const std::size_t first = kept.size() > kStderrExcerptMaxLines ? kept.size() - kStderrExcerptMaxLines : 0;
  std::string excerpt;
  for (std::size_t i = first; i < kept.size(); ++i) {
    if (i > first) excerpt += kStderrExcerptSeparator;
    excerpt += kept[i];
  }
  return excerpt;
}

}  // namespace zuvo
