/*
 * Cuts the review's samples side by side but publishes them one after another. `cut_all` starts a
 * `cut_sample` per candidate; each reserves its name, works out its window, runs FFmpeg into a
 * partial file and returns the checked cut with its pending event. Only when all the runs are over
 * does `cut_all` walk the results in candidate order, publishing each file before it keeps the
 * event.
 */
#include "video/audio_review/audition_samples.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "base/run_alongside.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/exact_seek.h"
#include "video/render_tail/header_probes.h"
#include "video/render_tail/render_tail.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace audition_detail {

// A sample cut under its partial name, published once every sample before it is. Named
// outside the anonymous namespace: the row of side-by-side tasks is a template over it.
struct CutSample {
  // Travels with the checked render, because publishing needs both after `cut_sample` has ended.
  ArtifactReservation file;
  CheckedRender checked;
  Event event;
};

}  // namespace audition_detail

namespace {

using audition_detail::CutSample;

constexpr double kContextSeconds = 3.0;
constexpr double kHalfContextSeconds = 1.5;
constexpr double kHandleSeconds = 0.75;
constexpr std::string_view kSampleExtension = "wav";

// std::min and std::max keep a NaN first operand; here the other value wins.
double smaller(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

double larger(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

std::string output_stem(std::string_view output_name) {
  // Only the last dot counts: "talk.v2.json" gives "talk.v2", and a name without a dot is kept
  // whole.
  const auto dot = output_name.rfind('.');
  return std::string(dot == std::string_view::npos ? output_name : output_name.substr(0, dot));
}

Task<Result<CutSample>> cut_sample(EngineContext context, std::shared_ptr<const AuditionSource> source,
                                   Candidate candidate, std::size_t number) {
  const std::string id = review_event_id(number);
  // Reserved before FFmpeg starts, so a name that cannot be had ends this sample without a cut.
  auto sample = ZUVO_CO_TRY(
      reserve_artifact(context, output_stem(source->review_output_name) + "-" + id + ".wav", kSampleExtension));
  // Must be worked out before `candidate` is moved into the event below.
  const ClipRange window = audition_context_window(candidate, source->media.duration_seconds);
  const auto partial = ZUVO_CO_TRY(sample.create_partial());

  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  // The same window gives both the seek and the trim, so the two agree on where the sample starts.
  command.args = audition_sample_args(source->file, window, partial,
                                      input_seek_before(source->media, window.start_seconds));
  // Checked by its header; samples publish in their rows' order once all are cut.
  RenderTail tail{RenderRun{PerformanceStage::audio_extraction, "inhale context extraction", false,
                            [](const platform::ChildOutput& ran) {
                              return Error("inhale context extraction failed: " + stderr_excerpt(ran.stderr_lines));
                            }}};
  tail.probe = probe_wav_output;
  // `check_render` gets a pointer to `sample`, so the reservation has to stay in this frame until
  // the await is done; it is moved out only in the final return.
  auto checking = check_render(context, std::move(tail), std::move(command), &sample);
  auto checked = co_await std::move(checking);
  CheckedRender cut = ZUVO_CO_TRY(std::move(checked));

  Event event;
  event.id = id;
  event.candidate = std::move(candidate);
  event.decision = Decision::pending;
  event.sample_path = workspace_display_path(context.workspace_root, sample.path());
  // Records where the sample's own zero lies in the source, so a time heard in the sample can be
  // turned back into source time.
  event.sample_source_start_seconds = window.start_seconds;
  co_return CutSample{std::move(sample), std::move(cut), std::move(event)};
}

}  // namespace

std::string review_event_id(std::size_t number) { return "inhale-" + std::to_string(number); }

ClipRange audition_context_window(const Candidate& candidate, double duration_seconds) {
  const double s = candidate.start_seconds;
  const double e = candidate.end_seconds;
  // The earliest of three starts wins: centred, 0.75 s before the candidate, or 3 s before the
  // source's end. In a 60 s source, 10 to 10.4 gives 8.7 (centred), 10 to 14 gives 9.25 (handle),
  // and 58.9 to 59.5 gives 57 (source's end).
  const double start = smaller(smaller(larger((s + e) / 2 - kHalfContextSeconds, 0), larger(s - kHandleSeconds, 0)),
                               larger(duration_seconds - kContextSeconds, 0));
  // For 10 to 10.4 the end is 8.7 + 3 = 11.7; for 10 to 14 the handle reaches further, to 14.75.
  // The duration caps both, so a 2 s source gives 0 to 2.
  const double end = smaller(larger(start + kContextSeconds, e + kHandleSeconds), duration_seconds);
  return {start, end};
}

std::vector<std::string> audition_sample_args(const std::filesystem::path& source, const ClipRange& window,
                                              const std::filesystem::path& output, InputSeek seek) {
  // The plain shortest decimal of each time, as the trim is specified (not six fixed digits),
  // moved back by the seek.
  const std::string trim = "atrim=start=" + seconds_after_seek(shortest_decimal(window.start_seconds), seek) +
                           ":end=" + seconds_after_seek(shortest_decimal(window.end_seconds), seek) +
                           ",asetpts=PTS-STARTPTS";
  std::vector<std::string> args = {"-nostdin", "-v", "error"};
  const auto seeking = input_seek_args(seek);
  // These options must come before "-i": FFmpeg applies input options to the next input named.
  args.insert(args.end(), seeking.begin(), seeking.end());
  // "-y" only meets the partial file this call created for the sample.
  args.insert(args.end(), {"-i", source.string(), "-vn", "-af", trim, "-c:a", "pcm_s24le", "-y", output.string()});
  return args;
}

namespace {

Task<Result<std::vector<Event>>> cut_all(EngineContext context, AuditionSource source,
                                         std::vector<Candidate> candidates) {
  // Shared by the tasks so that the source and the candidate list outlive each run without a copy
  // per sample.
  auto shared_source = std::make_shared<const AuditionSource>(std::move(source));
  auto shared_candidates = std::make_shared<std::vector<Candidate>>(std::move(candidates));
  const std::size_t count = shared_candidates->size();
  // Each index starts once, so each moves its own candidate out.
  auto cutting = run_side_by_side<CutSample>(
      count, one_per_core(), [context, shared_source, shared_candidates](std::size_t index) {
        // Ids count from 1 while indexes count from 0, so the first candidate becomes "inhale-1".
        return cut_sample(context, shared_source, std::move((*shared_candidates)[index]), index + 1);
      });
  auto cut = co_await std::move(cutting);
  std::vector<Event> events;
  events.reserve(cut.size());
  for (auto& sample : cut) {
    // Returning here leaves later samples unpublished even when their cuts succeeded, since
    // publishing happens only in this loop.
    if (!sample.ok()) co_return std::move(sample).error();
    ZUVO_CO_TRY(publish_checked(context, std::move(sample->checked), sample->file));
    events.push_back(std::move(sample->event));
  }
  co_return events;
}

}  // namespace

Task<Result<std::vector<Event>>> cut_audition_samples(const EngineContext& context, AuditionSource source,
                                                      std::vector<Candidate> candidates) {
  // This is a plain call, not a coroutine: `context` is copied into `cut_all`'s parameter right
  // away, so the task does not depend on the caller's reference.
  return cut_all(context, std::move(source), std::move(candidates));
}

}  // namespace zuvo
