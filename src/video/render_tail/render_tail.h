// The end every render that writes its output through FFmpeg shares: the run measured under
// its stage, a launch failure and a cancellation answered, the exit judged, the output probed
// under the name it will be published as, the one rule for a probe that fails after a run that
// exited 0, the render's own check of what it wrote, and publication (or the output kept for
// diagnosis where the check says so), then the sound's lineage written under the published
// bytes' SHA-256. A render gives only what is its own: the names its failures use, its check,
// and the lineage its output carries.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/media/media_info.h"
#include "video/performance/performance_report.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/artifact_reservation.h"

namespace zuvo {

struct EngineContext;

// How a render's run is measured and how its failures read.
struct RenderRun {
  PerformanceStage stage = PerformanceStage::inspect;
  // Names the run: an unsuccessful one is child_failure(name, run), "FFmpeg B-roll render
  // failed: ..."; a launch failure is "failed to launch " + name over the launch error.
  std::string name;
  // Whether a launch failure takes that context, or stands as the system gives it.
  bool names_launch_failure = true;
  // What an unsuccessful run is where the render says it otherwise (and what that leaves
  // behind, a log of its standard error); none: child_failure.
  std::function<Error(const platform::ChildOutput&)> failure = nullptr;

  Error failed(const platform::ChildOutput& ran) const;
};

// A run and the failure of what fed it (the cut's sound, decoded and spliced by the engine),
// which is told once the run itself has started and before its exit is judged: a feed that
// failed stops the run.
struct FedRun {
  platform::ChildOutput output;
  Status feed = {};
};
using RenderRunner = std::function<Task<Result<FedRun>>()>;

// Runs `command` under the run's stage and judges it: a cancellation as it is, a launch
// failure as `run` names it, an unsuccessful run (RenderRun::failed); else the run's output.
Task<Result<platform::ChildOutput>> run_render(std::shared_ptr<PerformanceReport> report, RenderRun run,
                                               platform::ChildCommand command);

// What a probe that failed after a run that exited 0 says. FFmpeg exits 0 when only its
// trailer could not be written (a full disk), leaving an output FFprobe rejects; it also logs
// error lines on runs that succeed (a damaged input's decode errors). So the run failed in
// its own words only where FFprobe ran and rejected the output and the run logged error
// lines; a probe that was cancelled says nothing of the output; any other failure (FFprobe
// could not start, its answer did not read) leaves the output unexplained, and it may well
// be good.
enum class ProbeFailure { run_failed, cancelled, unexplained };
ProbeFailure judge_probe_failure(const platform::ChildOutput& ran, const Error& probe_failure);

// The call's error for that probe failure on `output`'s partial file: the run's failure
// (RenderRun::failed), the partial file removed; the cancellation, the partial file removed,
// since nothing is published unchecked; else the probe's own error, the output kept for
// diagnosis.
Error output_probe_failure(ArtifactReservation& output, const platform::ChildOutput& ran, Error probe_failure,
                           const RenderRun& run);

// A render's check of its probed output refuses it with an error; the output goes, unless the
// render keeps it for diagnosis.
struct OutputRefusal {
  Error error;
  bool keep_for_diagnosis = false;
};
using OutputCheck = std::function<std::optional<OutputRefusal>(const MediaInfo& output)>;

// An OutputCheck's answer for a Status: its error, the output removed.
std::optional<OutputRefusal> refused_unless_ok(Status checked);

// The sound lineage of a render's output: its sources, and whether the output's sound is one
// lossy encode further from them.
struct OutputLineage {
  Lineage lineage;
  bool output_is_lossy = false;
};

// How the tail reads what a run wrote, as `display`: FFprobe for media (the default), the
// image's own header for a picture. A failure is of kind `unreadable_media` where the file
// is not what the render writes.
using OutputProbe =
    std::function<Task<Result<MediaInfo>>(const EngineContext& context, std::string display, std::filesystem::path file)>;

struct RenderTail {
  RenderRun run;
  OutputCheck check = nullptr;
  // Written once the output is published, under its SHA-256 taken beside its probe; none
  // for an output without a lineage of its own.
  std::optional<OutputLineage> lineage = std::nullopt;
  // Between the probe and the check: a repair of the probed output (a cut's stale display
  // matrix), which rewrites the partial file and gives its probe; none when it needs none.
  std::function<Task<Result<std::optional<MediaInfo>>>(MediaInfo probed)> repair = nullptr;
  OutputProbe probe = nullptr;
};

// An output that passed the tail's checks and waits, as its partial file, for publication.
struct CheckedRender {
  platform::ChildOutput run;
  MediaInfo output;
  std::optional<Result<std::string>> output_sha256;
  std::optional<OutputLineage> lineage;
};

struct FinishedRender {
  platform::ChildOutput run;
  // Its `path` the published output as the workspace shows it.
  MediaInfo output;
};

// The whole tail of a render whose FFmpeg writes `output`'s partial file: the run judged as
// run_render judges it (and the feed's failure), then the output probed (and brought to
// stable storage, and hashed for its lineage) beside, the probe failure answered, the repair,
// the check, publication and the lineage. A lineage that cannot be written fails the call
// with the output published. `output` outlives the task.
Task<Result<FinishedRender>> finish_render(const EngineContext& context, RenderTail tail, RenderRunner runner,
                                           ArtifactReservation* output);

// The same for `command` alone, under the run's stage.
Task<Result<FinishedRender>> finish_render(const EngineContext& context, RenderTail tail,
                                           platform::ChildCommand command, ArtifactReservation* output);

// The tail up to publication, for outputs written side by side and published one after
// another in their own order: publish_checked then publishes each and writes its lineage.
Task<Result<CheckedRender>> check_render(const EngineContext& context, RenderTail tail, RenderRunner runner,
                                         ArtifactReservation* output);
Task<Result<CheckedRender>> check_render(const EngineContext& context, RenderTail tail,
                                         platform::ChildCommand command, ArtifactReservation* output);
Result<FinishedRender> publish_checked(const EngineContext& context, CheckedRender checked,
                                       ArtifactReservation& output);

// A file that a successful `ran` of `run` wrote for the render's own use (a repair's copy),
// probed as `display`; nothing of it is kept when the probe fails, which answers by the one
// rule: the run's failure, the cancellation, or the probe's error under "<run name> wrote no
// readable file".
Task<Result<MediaInfo>> probe_run_file(const EngineContext& context, const RenderRun& run,
                                       const platform::ChildOutput& ran, std::string display,
                                       std::filesystem::path file);

}  // namespace zuvo
