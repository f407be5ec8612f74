#include "video/render_tail/render_tail.h"

#include "base/run_alongside.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/media/media_probe.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

Task<Result<FedRun>> run_alone(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                               platform::ChildCommand command) {
  auto running = run_timed_child(std::move(report), stage, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  co_return FedRun{std::move(ran).value()};
}

// `command` alone, measured under `stage`.
RenderRunner single_run(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                        platform::ChildCommand command) {
  return [report = std::move(report), stage, command = std::move(command)]() {
    return run_alone(report, stage, command);
  };
}

Task<Result<platform::ChildOutput>> judged_run(RenderRun run, RenderRunner runner) {
  auto running = runner();
  auto ran = co_await std::move(running);
  if (!ran.ok()) {
    if (ran.error().kind() == ErrorKind::cancelled || !run.names_launch_failure) co_return std::move(ran).error();
    co_return std::move(ran).error().context("failed to launch " + run.name);
  }
  ZUVO_CO_TRY(std::move(ran->feed));
  if (!ran->output.exit.success()) co_return run.failed(ran->output);
  co_return std::move(ran->output);
}

// Beside the probe the output is brought to stable storage, so publishing only moves it, and
// hashed where asked. A failed flush is not reported here: publishing flushes again and
// reports it in its own place, after the output's checks.
Task<std::optional<Result<std::string>>> digest_and_flush(ArtifactReservation* output, std::filesystem::path partial,
                                                          bool wanted) {
  std::optional<Result<std::string>> digest;
  if (wanted) digest = sha256_file(partial);
  (void)output->flush_partial();
  co_return digest;
}

using ProbedOutput = std::pair<MediaInfo, std::optional<Result<std::string>>>;

Task<Result<ProbedOutput>> probe_partial(const EngineContext& context, const std::string& display,
                                         ArtifactReservation* output, const std::filesystem::path& partial,
                                         bool digest_wanted) {
  auto probing = run_ffprobe(context, display, partial);
  auto hashing = digest_and_flush(output, partial, digest_wanted);
  return run_alongside(std::move(probing), std::move(hashing));
}

// The check's refusal: the output removed, or kept for diagnosis.
Error refuse(ArtifactReservation& output, OutputRefusal refusal) {
  if (refusal.keep_for_diagnosis) return output.retain_for_diagnosis(std::move(refusal.error));
  output.remove_created();
  return std::move(refusal.error);
}

Task<Result<FinishedRender>> finish(EngineContext context, RenderTail tail, RenderRunner runner,
                                    ArtifactReservation* output) {
  auto running = judged_run(tail.run, std::move(runner));
  auto ran = co_await std::move(running);
  platform::ChildOutput run = ZUVO_CO_TRY(std::move(ran));

  const auto partial = output->partial_path();
  if (!partial) co_return Error("the render wrote no partial file of its own");
  // Messages and the probe name the output as it will be published.
  const std::string display = workspace_display_path(context.workspace_root, output->path());
  auto probing = probe_partial(context, display, output, *partial, tail.digest_output);
  auto probed = co_await std::move(probing);
  if (!probed.ok()) co_return output_probe_failure(*output, run, std::move(probed).error(), tail.run);
  auto [info, digest] = std::move(probed).value();

  if (tail.repair) {
    auto repairing = tail.repair(info);
    auto repaired = co_await std::move(repairing);
    std::optional<MediaInfo> replaced = ZUVO_CO_TRY(std::move(repaired));
    if (replaced) {
      // A new file in the partial file's place, probed already: hashed and flushed again.
      output->partial_rewritten();
      info = std::move(*replaced);
      info.path = display;
      auto hashing = digest_and_flush(output, *partial, tail.digest_output);
      digest = co_await std::move(hashing);
    }
  }
  if (tail.check) {
    if (auto refusal = tail.check(info)) co_return refuse(*output, std::move(*refusal));
  }
  ZUVO_CO_TRY(output->publish());
  co_return FinishedRender{std::move(run), std::move(info), std::move(digest)};
}

}  // namespace

Error RenderRun::failed(const platform::ChildOutput& ran) const {
  return failure ? failure(ran) : child_failure(name, ran);
}

Task<Result<platform::ChildOutput>> run_render(std::shared_ptr<PerformanceReport> report, RenderRun run,
                                               platform::ChildCommand command) {
  RenderRunner runner = single_run(std::move(report), run.stage, std::move(command));
  return judged_run(std::move(run), std::move(runner));
}

ProbeFailure judge_probe_failure(const platform::ChildOutput& ran, const Error& probe_failure) {
  if (probe_failure.kind() == ErrorKind::unreadable_media && !ran.stderr_lines.errors.empty()) {
    return ProbeFailure::run_failed;
  }
  if (probe_failure.kind() == ErrorKind::cancelled) return ProbeFailure::cancelled;
  return ProbeFailure::unexplained;
}

Error output_probe_failure(ArtifactReservation& output, const platform::ChildOutput& ran, Error probe_failure,
                           const RenderRun& run) {
  switch (judge_probe_failure(ran, probe_failure)) {
    case ProbeFailure::run_failed: output.remove_created(); return run.failed(ran);
    case ProbeFailure::cancelled: output.remove_created(); return probe_failure;
    case ProbeFailure::unexplained: break;
  }
  return output.retain_for_diagnosis(std::move(probe_failure));
}

std::optional<OutputRefusal> refused_unless_ok(Status checked) {
  if (checked.ok()) return std::nullopt;
  return OutputRefusal{std::move(checked).error()};
}

Task<Result<FinishedRender>> finish_render(const EngineContext& context, RenderTail tail, RenderRunner runner,
                                           ArtifactReservation* output) {
  return finish(context, std::move(tail), std::move(runner), output);
}

Task<Result<FinishedRender>> finish_render(const EngineContext& context, RenderTail tail,
                                           platform::ChildCommand command, ArtifactReservation* output) {
  RenderRunner runner = single_run(context.performance, tail.run.stage, std::move(command));
  return finish(context, std::move(tail), std::move(runner), output);
}

}  // namespace zuvo
