/*
 * Carries a render from its command to a published file. A runner yields the child's output,
 * judged_run turns launch, feed and exit failures into one error, and check then probes the
 * partial file, lets the tail repair it and asks the tail's own check. publish_checked comes last,
 * because it moves the file into place and then writes the lineage under the hash taken beside the
 * probe. The steps share one ArtifactReservation through a raw pointer, which has to stay valid
 * until the task ends. Outputs rendered side by side use check_render and publish_checked
 * separately; finish_render joins the two.
 */
#include "video/render_tail/render_tail.h"

#include "base/run_alongside.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/media/media_probe.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Takes its arguments by value so the coroutine frame owns them; the runner that started it may be
// gone before the child ends. The feed keeps its default Status, since nothing feeds a lone
// command.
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
  // The lambda is not mutable, so each call passes copies of the report and the command and leaves
  // the captured ones intact.
  return [report = std::move(report), stage, command = std::move(command)]() {
    return run_alone(report, stage, command);
  };
}

// Judges in a fixed order: the launch, then the feed, then the exit. A failed feed stops the
// child, so judging the exit first would report that consequence instead of its cause.
Task<Result<platform::ChildOutput>> judged_run(RenderRun run, RenderRunner runner) {
  auto running = runner();
  auto ran = co_await std::move(running);
  if (!ran.ok()) {
    // A cancellation passes unchanged even when the run names its launch failures, so callers can
    // still tell it by its kind. Otherwise a run named "FFmpeg B-roll render" reads "failed to
    // launch FFmpeg B-roll render".
    if (ran.error().kind() == ErrorKind::cancelled || !run.names_launch_failure) co_return std::move(ran).error();
    co_return std::move(ran).error().context("failed to launch " + run.name);
  }
  ZUVO_CO_TRY(std::move(ran->feed));
  if (!ran->output.exit.success()) co_return run.failed(ran->output);
  co_return std::move(ran->output);
}

// Beside the probe the output is brought to stable storage, so publishing only moves it, and
// hashed for its lineage. A failed flush is not reported here: publishing flushes again and
// reports it in its own place, after the output's checks.
Task<std::optional<Result<std::string>>> digest_and_flush(ArtifactReservation* output, std::filesystem::path partial,
                                                          bool wanted) {
  // Empty means no hash was asked for; a hash that failed is a present value holding an error.
  // cancelled() and publish_checked rely on that difference.
  std::optional<Result<std::string>> digest;
  if (wanted) {
    auto hashing = sha256_file_off_strand(partial);
    digest = co_await std::move(hashing);
  }
  (void)output->flush_partial();
  co_return digest;
}

using ProbedOutput = std::pair<MediaInfo, std::optional<Result<std::string>>>;

// Gives run_ffprobe the shape of an OutputProbe, so check can call the default and a tail's own
// probe alike.
Task<Result<MediaInfo>> ffprobe_output(const EngineContext& context, std::string display,
                                       std::filesystem::path file) {
  return run_ffprobe(context, display, file);
}

// Not a coroutine: it builds both tasks and hands them to run_alongside. The hash's failure
// travels as a value in the pair's second half, so it does not fail the probe. `context` and
// `probe` are references, which check keeps alive in its frame across the await.
Task<Result<ProbedOutput>> probe_partial(const EngineContext& context, const OutputProbe& probe,
                                         const std::string& display, ArtifactReservation* output,
                                         const std::filesystem::path& partial, bool digest_wanted) {
  auto probing = probe(context, display, partial);
  auto hashing = digest_and_flush(output, partial, digest_wanted);
  return run_alongside(std::move(probing), std::move(hashing));
}

// False both when no hash was wanted and when hashing failed for another reason; such an error
// stays in the CheckedRender and reaches write_audio_lineage.
bool cancelled(const std::optional<Result<std::string>>& digest) {
  return digest && !digest->ok() && digest->error().kind() == ErrorKind::cancelled;
}

// The check's refusal: the output removed, or kept for diagnosis.
Error refuse(ArtifactReservation& output, OutputRefusal refusal) {
  if (refusal.keep_for_diagnosis) return output.retain_for_diagnosis(std::move(refusal.error));
  output.remove_created();
  return std::move(refusal.error);
}

// The tail up to publication. Context, tail and runner are held by value in the frame, while
// `output` is only borrowed. From the probe onwards, each failure decides what becomes of the
// partial file before it returns.
Task<Result<CheckedRender>> check(EngineContext context, RenderTail tail, RenderRunner runner,
                                  ArtifactReservation* output) {
  auto running = judged_run(tail.run, std::move(runner));
  auto ran = co_await std::move(running);
  platform::ChildOutput run = ZUVO_CO_TRY(std::move(ran));

  const auto partial = output->partial_path();
  if (!partial) co_return Error("the render wrote no partial file of its own");
  // Messages and the probe name the output as it will be published.
  const std::string display = workspace_display_path(context.workspace_root, output->path());
  const bool digest_wanted = tail.lineage.has_value();
  // An unset std::function tests false, so a tail without a probe of its own falls back to
  // FFprobe.
  const OutputProbe probe = tail.probe ? tail.probe : ffprobe_output;
  auto probing = probe_partial(context, probe, display, output, *partial, digest_wanted);
  auto probed = co_await std::move(probing);
  // The finished run goes along because its logged error lines decide whether this failure is
  // blamed on the run or on the probe.
  if (!probed.ok()) co_return output_probe_failure(*output, run, std::move(probed).error(), tail.run);
  auto [info, digest] = std::move(probed).value();

  if (tail.repair) {
    auto repairing = tail.repair(info);
    auto repaired = co_await std::move(repairing);
    // An empty optional means the repair left the file alone, so the first probe and hash still
    // describe it. An error from the repair ends the call here, before the check.
    std::optional<MediaInfo> replaced = ZUVO_CO_TRY(std::move(repaired));
    if (replaced) {
      // A new file in the partial file's place, probed already: hashed and flushed again.
      output->partial_rewritten();
      info = std::move(*replaced);
      // Whatever name the repair probed its file under, the checks and the caller see the one it
      // will be published as.
      info.path = display;
      // The first digest belongs to bytes that were replaced; keeping it would file the lineage
      // under a hash the published output does not have.
      auto hashing = digest_and_flush(output, *partial, digest_wanted);
      digest = co_await std::move(hashing);
    }
  }
  // Nothing is published unchecked, nor without the lineage it carries.
  if (cancelled(digest)) {
    output->remove_created();
    co_return std::move(*digest).error();
  }
  // Runs after the repair, so it judges the file that would be published and not the one the run
  // first wrote.
  if (tail.check) {
    if (auto refusal = tail.check(info)) co_return refuse(*output, std::move(*refusal));
  }
  co_return CheckedRender{std::move(run), std::move(info), std::move(digest), std::move(tail.lineage)};
}

Task<Result<FinishedRender>> finish(EngineContext context, RenderTail tail, RenderRunner runner,
                                    ArtifactReservation* output) {
  auto checking = check(context, std::move(tail), std::move(runner), output);
  auto checked = co_await std::move(checking);
  // An error from the checks returns here, so publish_checked sees only an output that passed
  // them.
  co_return publish_checked(context, ZUVO_CO_TRY(std::move(checked)), *output);
}

}  // namespace

Error RenderRun::failed(const platform::ChildOutput& ran) const {
  return failure ? failure(ran) : child_failure(name, ran);
}

Task<Result<platform::ChildOutput>> run_render(std::shared_ptr<PerformanceReport> report, RenderRun run,
                                               platform::ChildCommand command) {
  // Copies the stage out of `run` before the next line moves `run` away; swapping the two would
  // read a moved-from object.
  RenderRunner runner = single_run(std::move(report), run.stage, std::move(command));
  return judged_run(std::move(run), std::move(runner));
}

// An unreadable output with no logged errors is unexplained, and so is a logged error beside a
// probe that failed for some other reason. It takes both, an unreadable file and at least one
// error line, to blame the run.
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
    // The run's own failure replaces the probe's error, which would only say that the file did not
    // read.
    case ProbeFailure::run_failed: output.remove_created(); return run.failed(ran);
    case ProbeFailure::cancelled: output.remove_created(); return probe_failure;
    case ProbeFailure::unexplained: break;
  }
  return output.retain_for_diagnosis(std::move(probe_failure));
}

// An empty result accepts the output. A refusal leaves keep_for_diagnosis at false, so refuse()
// removes the file.
std::optional<OutputRefusal> refused_unless_ok(Status checked) {
  if (checked.ok()) return std::nullopt;
  return OutputRefusal{std::move(checked).error()};
}

// Not a coroutine: `context` is copied into check's frame during this call, so the caller's
// reference need not outlive the task. `output` is a pointer and must.
Task<Result<CheckedRender>> check_render(const EngineContext& context, RenderTail tail, RenderRunner runner,
                                         ArtifactReservation* output) {
  return check(context, std::move(tail), std::move(runner), output);
}

Task<Result<CheckedRender>> check_render(const EngineContext& context, RenderTail tail,
                                         platform::ChildCommand command, ArtifactReservation* output) {
  RenderRunner runner = single_run(context.performance, tail.run.stage, std::move(command));
  return check(context, std::move(tail), std::move(runner), output);
}

// A lineage must come with a digest, since the optional is dereferenced without a test. check
// keeps this by asking for the hash exactly when the tail has a lineage.
Result<FinishedRender> publish_checked(const EngineContext& context, CheckedRender checked,
                                       ArtifactReservation& output) {
  // Goes first, so a failed publication leaves no lineage written for an output that never
  // appeared.
  ZUVO_TRY(output.publish());
  if (checked.lineage) {
    // Publishing moved the very bytes that were hashed.
    ZUVO_TRY(write_audio_lineage(context.artifacts_dir, std::move(*checked.output_sha256),
                                 std::move(checked.lineage->lineage), checked.lineage->output_is_lossy));
  }
  return FinishedRender{std::move(checked.run), std::move(checked.output)};
}

// A coroutine that holds `context`, `run` and `ran` by reference, so all three must live until it
// finishes. It takes no reservation and only chooses the error; the file itself is not touched
// here.
Task<Result<MediaInfo>> probe_run_file(const EngineContext& context, const RenderRun& run,
                                       const platform::ChildOutput& ran, std::string display,
                                       std::filesystem::path file) {
  auto probing = run_ffprobe(context, display, file);
  auto probed = co_await std::move(probing);
  if (probed.ok()) co_return std::move(probed).value();
  switch (judge_probe_failure(ran, probed.error())) {
    case ProbeFailure::run_failed: co_return run.failed(ran);
    case ProbeFailure::cancelled: co_return std::move(probed).error();
    case ProbeFailure::unexplained: break;
  }
  // Only an unexplained failure gets here. It keeps the probe's error and adds which run wrote the
  // file.
  co_return std::move(probed).error().context(run.name + " wrote no readable file");
}

Task<Result<FinishedRender>> finish_render(const EngineContext& context, RenderTail tail, RenderRunner runner,
                                           ArtifactReservation* output) {
  return finish(context, std::move(tail), std::move(runner), output);
}

Task<Result<FinishedRender>> finish_render(const EngineContext& context, RenderTail tail,
                                           platform::ChildCommand command, ArtifactReservation* output) {
  // The stage is read from the tail before the next line moves the tail into the task.
  RenderRunner runner = single_run(context.performance, tail.run.stage, std::move(command));
  return finish(context, std::move(tail), std::move(runner), output);
}

}  // namespace zuvo
