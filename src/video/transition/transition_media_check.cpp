#include "video/transition/transition_media_check.h"

#include <algorithm>
#include <cmath>

#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/log_level.h"
#include "video/ffmpeg/progress_report.h"
#include "video/render_tail/output_checks.h"
#include "video/render_tail/render_tail.h"

namespace zuvo {
namespace {

// FFmpeg's progress report gives hundredths of a second, rounded down.
constexpr double kReportPrecisionSeconds = 0.01;

// How much of the second range is decoded, and how much of that must be real media. A
// range shorter than the window is decoded whole and must hold all of itself but what the
// report leaves out.
struct TransitionMediaWindow {
  double decode_seconds = 0;
  double required_seconds = 0;
};

TransitionMediaWindow transition_media_window(const ClipRange& second_range, double transition_seconds,
                                              double frame_seconds) {
  const double range_seconds = second_range.end_seconds - second_range.start_seconds;
  TransitionMediaWindow window;
  window.decode_seconds = std::min(range_seconds, transition_seconds + 2 * frame_seconds);
  window.required_seconds =
      std::min(transition_seconds + frame_seconds, window.decode_seconds - kReportPrecisionSeconds);
  return window;
}

// Where the last picture decoded stops being shown, in seconds from the range's start: the
// report times it from the range's start, rounded down, so the picture on screen a report's
// step later is that one.
double shown_until_seconds(const FrameGrid& grid, double range_start_seconds, double decoded_seconds) {
  const auto& starts = grid.frame_starts_seconds;
  const double last_picture = range_start_seconds + decoded_seconds + kReportPrecisionSeconds;
  const auto after = std::upper_bound(starts.begin(), starts.end(), last_picture);
  if (after == starts.begin()) return decoded_seconds;
  const auto shown = static_cast<std::size_t>(after - starts.begin()) - 1;
  return std::max(decoded_seconds, frame_end_seconds(grid, shown) - range_start_seconds);
}

Task<Status> measure_second_clip(EngineContext context, SecondClipMedia clip) {
  const TransitionMediaWindow window =
      transition_media_window(clip.range, clip.transition_seconds, clip.frame_seconds);
  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  // Seeking the input: only the window is decoded, and only its picture.
  command.args = {"-hide_banner", "-nostdin"};
  append_ffmpeg_log_level(command.args, FfmpegLogLevel::info);
  command.args.insert(command.args.end(), {"-ss", ffmpeg_seconds(clip.range.start_seconds), "-t",
                                           ffmpeg_seconds(window.decode_seconds), "-i", clip.file.string(), "-map",
                                           "0:v:0", "-f", "null", "-"});
  command.keep_stderr_line = holds_progress_report;
  RenderRun run{PerformanceStage::transition_render, "FFmpeg to measure the second clip", true,
                [input_path = clip.input_path](const platform::ChildOutput& failed) {
                  return Error("FFmpeg could not decode second_input_path " + input_path + ": " +
                               stderr_excerpt(failed.stderr_lines));
                }};
  auto running = run_render(context.performance, std::move(run), std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  const double decoded_seconds = final_progress_seconds(ran->stderr_lines.kept_text());
  // A run that ended before its report found nothing to count on.
  const double found_seconds =
      std::isfinite(decoded_seconds)
          ? std::min(window.decode_seconds, shown_until_seconds(clip.grid, clip.range.start_seconds, decoded_seconds))
          : decoded_seconds;
  if (found_seconds >= window.required_seconds) co_return Status{};
  co_return Error("second_input_path " + clip.input_path + " holds too little media for the transition at " +
                  shortest_decimal(clip.range.start_seconds) +
                  " seconds: " + expected_found_text(window.required_seconds, found_seconds));
}

}  // namespace

Task<Status> check_second_clip_media(const EngineContext& context, SecondClipMedia clip) {
  return measure_second_clip(context, std::move(clip));
}

}  // namespace zuvo
