/*
 * Prepares a review and serves it: loads and cross-checks the review and its presentation, decodes
 * the samples and the overview waveform side by side, then hands everything to the server.
 * Failures travel up as results through the awaiting coroutines to open_audio_review, which also
 * writes the reason to standard output. Preparation finishes before the server gets anything, so a
 * failed step means no page is served.
 */
#include "video/review_ui/review_preparation.h"

#include "base/run_alongside.h"
#include "platform/files.h"
#include "video/audio_review/review_loader.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/review_ui/presentation_file.h"
#include "video/review_ui/review_page.h"
#include "video/review_ui/review_server.h"
#include "video/review_ui/review_startup_lines.h"
#include "video/review_ui/waveform_peaks.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// The file FFmpeg wrote must still be the one created for it.
Result<platform::Fd> reopen_same_file(const TempFile& file) {
  // FFmpeg is given a path, not the open descriptor, so the name could lead to another file by the
  // time it exits. Device and inode are compared on two open descriptors, and the caller reads
  // from the one that was checked instead of opening the path again.
  platform::Fd reopened = ZUVO_TRY(platform::open_read_only(file.path()));
  const auto created = ZUVO_TRY(platform::status_of_open_file(file.fd()));
  const auto found = ZUVO_TRY(platform::status_of_open_file(reopened.get()));
  if (created.device != found.device || created.inode != found.inode) {
    return Error("original tempfile has been replaced");
  }
  return reopened;
}

// The decoded sound goes as soon as its waveform is read: a review page may be open for
// hours, and the file holds 32 KB for every second of the source.
Task<Result<OverviewWaveform>> decode_overview(const EngineContext& context, const Review& review) {
  const auto source = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, review.input_path));
  TempFile pcm = ZUVO_CO_TRY(create_temp_file_with(TempBuilder{}, platform::system_temp_directory()));
  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = overview_waveform_args(source, review.duration_seconds, pcm.path());
  auto running = run_timed_child(context.performance, PerformanceStage::audio_extraction, std::move(command));
  auto ran = co_await std::move(running);
  // Two different failures: a run that gave no exit status passes its own error on, while an
  // FFmpeg that ran and exited unsuccessfully gets the fixed message.
  if (!ran.ok()) co_return std::move(ran).error();
  if (!ran->exit.success()) co_return Error("cannot decode source overview waveform");
  const platform::Fd reopened = ZUVO_CO_TRY(reopen_same_file(pcm));
  // The buckets are laid out for the same duration that was given to FFmpeg, so the samples in the
  // file and the buckets cover the same span. Changing one without the other would shift the peaks
  // in time.
  OverviewBuckets buckets = ZUVO_CO_TRY(OverviewBuckets::for_duration(review.duration_seconds));
  ZUVO_CO_TRY(read_overview_pcm(reopened.get(), buckets));
  std::vector<float> peaks = ZUVO_CO_TRY(buckets.finish());
  co_return OverviewWaveform{std::move(peaks), review.duration_seconds};
}

}  // namespace

// `apad` adds silence without end, so `-t` is what stops the output; together they give the full
// duration even when the audio track is shorter. The result is raw mono 32-bit floats at 8000 a
// second: 10 s makes 80,000 samples, or 320,000 bytes, with no header to skip.
std::vector<std::string> overview_waveform_args(const std::filesystem::path& source, double duration_seconds,
                                                const std::filesystem::path& output) {
  // "-y" only meets the empty file created for this run.
  return {"-nostdin", "-v",  "error", "-y", "-i",    source.string(), "-af",  "apad",
          "-t",       shortest_decimal(duration_seconds), "-vn", "-ac", "1", "-ar", "8000",
          "-f",       "f32le", output.string()};
}

// The context, both paths and the milestones are taken by reference or view, so the caller must
// keep them alive until the task has finished.
Task<Result<PreparedReview>> prepare_review_page(const EngineContext& context, std::string_view review_path,
                                                 std::string_view presentation_path,
                                                 const PreparationMilestones& milestones) {
  ZUVO_CO_TRY(milestones(PreparationStage::checking_sources));
  Review review = ZUVO_CO_TRY(load_review_for_source(context, review_path));
  const std::string text = ZUVO_CO_TRY(read_presentation_file(context, presentation_path));
  const Presentation presentation = ZUVO_CO_TRY(parse_presentation(text));
  // Checked before any decoding starts, so a presentation made for another review costs no FFmpeg
  // run.
  ZUVO_CO_TRY(check_presentation_matches(presentation, review));
  // The overview is decoded beside the samples: it is the longest single run, and the
  // samples' runs are mostly FFmpeg's start. Its outcome counts only once the rows passed.
  auto preparing = prepare_auditions(context, review, presentation, milestones);
  // Both tasks use `review` by reference while they run, so it may only be moved out once both
  // have ended, as the last line does.
  auto decoding = decode_overview(context, review);
  auto alongside = run_alongside(std::move(preparing), std::move(decoding));
  auto both = co_await std::move(alongside);
  if (!both.ok()) co_return std::move(both).error();
  // `rows` is already unwrapped here, while `overview` is still a result. Its error is looked at
  // only after the saved selections were applied, so when both go wrong the rows' error is the one
  // reported.
  auto [rows, overview] = std::move(both).value();
  ZUVO_CO_TRY(apply_saved_selections(rows, review));
  SelectedRowSet selected = preselected_row_indices(rows, review);
  if (!overview.ok()) co_return std::move(overview).error();
  ZUVO_CO_TRY(milestones(PreparationStage::overview_waveform));
  co_return PreparedReview{std::move(review), std::move(rows), std::move(overview).value(), std::move(selected)};
}

namespace {

// The paths are held by value in this coroutine, which keeps the views given to
// prepare_review_page valid. `review_path` is moved on to the server only after preparation has
// ended.
Task<Status> prepare_and_serve(std::optional<std::filesystem::path> session, const EngineContext& context,
                               std::string review_path, std::string presentation_path, bool handoff,
                               bool auto_render) {
  const PreparationMilestones milestones = emit_preparation_stage;
  auto preparing = prepare_review_page(context, review_path, presentation_path, milestones);
  auto prepared = co_await std::move(preparing);
  if (!prepared.ok()) co_return std::move(prepared).error();
  ReviewServerOptions options{std::move(session), handoff, auto_render};
  PreparedReview page = std::move(prepared).value();
  auto serving = serve_review(context, std::move(review_path), std::move(page.rows), std::move(page.overview),
                              std::move(page.selected), std::move(page.review), std::move(options));
  co_return co_await std::move(serving);
}

}  // namespace

Task<Status> open_audio_review(std::optional<std::filesystem::path> session, const EngineContext& context,
                               std::string review_path, std::string presentation_path, bool handoff,
                               bool auto_render) {
  auto opening = prepare_and_serve(std::move(session), context, std::move(review_path), std::move(presentation_path),
                                   handoff, auto_render);
  Status outcome = co_await std::move(opening);
  // The parent may be gone: the reason is on standard error all the same.
  if (!outcome.ok()) (void)write_standard_output_line(review_failure_line(outcome.error().single_line()));
  co_return outcome;
}

}  // namespace zuvo
