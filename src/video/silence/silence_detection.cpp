/*
 * Runs FFmpeg's silencedetect over a file's audio, discards the decoded output and turns the
 * filter's log lines into intervals. detect_silence hands owned copies to run_detection, which
 * checks the settings, probes the file, runs FFmpeg, confirms that the whole input was heard and
 * only then parses. The same kept standard error serves twice: its last progress report tells how
 * far the run got, and its filter lines give the silences. The parsing and summing functions start
 * no process and depend only on their arguments.
 */
#include "video/silence/silence_detection.h"

#include <algorithm>
#include <cmath>

#include "base/float_word.h"
#include "base/text.h"
#include "video/child_runs/timed_child.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/log_level.h"
#include "video/ffmpeg/progress_report.h"
#include "video/media/frame_rate.h"
#include "video/media/stream_ends.h"
#include "video/silence/audio_read_check.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// FFmpeg opens every log line of the filter with a bracketed tag that names it
// ("[silencedetect @ 0x...]"; some builds name the instance,
// "[Parsed_silencedetect_0 @ 0x...]"). Only those lines are read: the input's
// file name and metadata tags are echoed on standard error too, indented or
// after "Input #0", and a title such as "silence_start: 3" must not become a
// silence. Progress lines end in a carriage return without a line feed, so a
// filter line may follow one on the same line.
constexpr std::string_view kFilterName = "silencedetect";

bool is_filter_line(std::string_view line) {
  const auto last_return = line.rfind('\r');
  // "size=N/A\r[silencedetect @ 0x1] silence_start: 3" is judged from the bracket on. A line whose
  // last byte is the carriage return leaves nothing and is refused.
  if (last_return != std::string_view::npos) line.remove_prefix(last_return + 1);
  if (!line.starts_with('[')) return false;
  // The filter's name must stand inside the opening tag; finding it later in the line does not
  // count.
  const auto tag_end = line.find(']');
  return tag_end != std::string_view::npos && line.substr(0, tag_end).find(kFilterName) != std::string_view::npos;
}

// Whether the run heard the whole file; only a run that stopped short of the container
// asks FFprobe what each stream declares.
Task<Status> check_whole_input_read(EngineContext context, std::filesystem::path file, double container_seconds,
                                    double read_seconds, double frame_seconds) {
  if (reaches_container(container_seconds, read_seconds, frame_seconds)) co_return ok_status();
  DeclaredDurations declared;
  declared.container_seconds = container_seconds;
  auto asking = run_timed_child(context.performance, PerformanceStage::inspect,
                                stream_durations_command(context.tools.ffprobe, file));
  auto asked = co_await std::move(asking);
  if (!asked.ok()) co_return std::move(asked).error().context("failed to launch ffprobe");
  // When FFprobe exits with a failure, no stream durations are filled in, so the check below
  // reports the shortfall against the container's length instead of excusing it.
  if (asked->exit.success()) read_stream_durations(asked->stdout_bytes, declared);
  co_return check_whole_audio_read(declared, read_seconds, frame_seconds);
}

// The parameters are taken by value because the coroutine suspends while its child processes run,
// and references to the caller's objects might not last that long.
Task<Result<SilenceDetection>> run_detection(EngineContext context, std::string input_path, double noise_db,
                                             double minimum_duration_seconds) {
  // Settings come first, so a number out of range is refused before the file is probed or FFmpeg
  // started.
  if (auto settings = check_silence_settings(noise_db, minimum_duration_seconds); !settings.ok()) {
    co_return std::move(settings).error();
  }
  auto probed = co_await probe_media_content(context, input_path);
  if (!probed.ok()) co_return std::move(probed).error();
  const MediaInfo info = std::move(probed).value();
  if (!info.has_audio) {
    co_return Error("input has no audio stream, so silence cannot be detected", ErrorKind::invalid_input);
  }
  auto resolved = resolve_video_input(context.workspace_root, input_path);
  if (!resolved.ok()) co_return std::move(resolved).error();

  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = {"-hide_banner", "-nostdin"};
  // silencedetect writes its findings at the info level; a quieter level would drop them, and
  // every file would seem to have no silence.
  append_ffmpeg_log_level(command.args, FfmpegLogLevel::info);
  command.args.insert(command.args.end(), {"-i", resolved->string(), "-vn", "-af",
                                           silencedetect_filter(noise_db, minimum_duration_seconds), "-f", "null",
                                           "-"});
  // The filter's lines and the progress reports; the rest of the log passes by.
  command.keep_stderr_line = [](std::string_view line) { return is_filter_line(line) || holds_progress_report(line); };
  auto run = run_timed_child(context.performance, PerformanceStage::silence_detection, std::move(command));
  auto ran = co_await std::move(run);
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch ffmpeg silence detection");
  if (!ran->exit.success()) {
    co_return Error("ffmpeg silence detection failed for " + input_path + ": " + stderr_excerpt(ran->stderr_lines));
  }
  // This must come before the intervals are read. A silence still open in the log is closed at the
  // full media duration, so a run that stopped early could otherwise report audio it never heard
  // as silent.
  auto checking = check_whole_input_read(context, *resolved, info.duration_seconds,
                                         final_progress_seconds(ran->stderr_lines.kept_text()), frame_seconds_of(info));
  auto whole = co_await std::move(checking);
  if (!whole.ok()) {
    co_return std::move(whole).error().context("ffmpeg silence detection read only part of " + input_path);
  }
  // The duration passed here is the probed one, the same that the whole-input check used, so
  // intervals are clamped to the length the run was measured against.
  auto intervals = silence_intervals_from_stderr(ran->stderr_lines.kept_text(), info.duration_seconds);
  if (!intervals.ok()) co_return std::move(intervals).error();
  co_return make_silence_detection(std::move(input_path), std::move(intervals).value(), info.duration_seconds,
                                   noise_db, minimum_duration_seconds);
}

}  // namespace

Status check_silence_settings(double noise_db, double minimum_duration_seconds) {
  // NaN is false in both range comparisons, so it needs the separate finite test. Both limits are
  // themselves allowed.
  if (!std::isfinite(noise_db) || noise_db < kMinNoiseDb || noise_db > kMaxNoiseDb) {
    return Error("noise_db must be between " + shortest_decimal(kMinNoiseDb) + " and " +
                     shortest_decimal(kMaxNoiseDb),
                 ErrorKind::invalid_input);
  }
  if (!std::isfinite(minimum_duration_seconds) || minimum_duration_seconds < kMinSilenceSeconds ||
      minimum_duration_seconds > kMaxSilenceSeconds) {
    return Error("minimum_duration_seconds must be between " + shortest_decimal(kMinSilenceSeconds) + " and " +
                     shortest_decimal(kMaxSilenceSeconds),
                 ErrorKind::invalid_input);
  }
  return {};
}

std::string silencedetect_filter(double noise_db, double minimum_duration_seconds) {
  return "silencedetect=n=" + shortest_decimal(noise_db) + "dB:d=" +
         shortest_decimal(minimum_duration_seconds);
}

// Only the first word after the marker is parsed: "silence_end: 4.5 | silence_duration: 1.5" gives
// 4.5 for the end marker. An absent marker is a success without a value, while a marker followed
// by something that is not a number is an error, and that ends the whole parse in
// silence_intervals_from_stderr.
Result<std::optional<double>> parse_silence_value(std::string_view line, std::string_view marker) {
  const auto at = line.find(marker);
  if (at == std::string_view::npos) return std::optional<double>();
  const std::string_view rest = line.substr(at + marker.size());
  const auto words = split_unicode_whitespace(rest);
  const std::string_view first = words.empty() ? std::string_view() : words.front();
  auto value = parse_float_word(first);
  if (!value.ok()) {
    return std::move(value).error().context("could not parse " + std::string(marker) + " value from FFmpeg output");
  }
  return std::optional<double>(*value);
}

// Pairs starts with ends in one pass, holding at most one open silence. A second start before any
// end replaces the first, and an end with no open start adds nothing.
Result<std::vector<SilenceInterval>> silence_intervals_from_stderr(std::string_view stderr_bytes,
                                                                   double media_duration_seconds) {
  const std::string text = utf8_lossy(stderr_bytes);
  std::vector<SilenceInterval> intervals;
  // The start of a silence whose end has not been read yet.
  bool pending = false;
  double pending_start = 0;
  for (const std::string_view line : split_lines(text)) {
    // The runner also keeps progress reports, which are dropped here before any marker is looked
    // for.
    if (!is_filter_line(line)) continue;
    const auto start = ZUVO_TRY(parse_silence_value(line, kSilenceStartMarker));
    if (start) {
      pending = true;
      pending_start = *start;
    }
    const auto end = ZUVO_TRY(parse_silence_value(line, kSilenceEndMarker));
    if (!end) continue;
    // A silence is reported only as far as the media goes, and none that would end before
    // it starts.
    if (pending && pending_start < std::min(*end, media_duration_seconds)) {
      // The duration comes from the unclamped values, so it can exceed end minus start: with 10 s
      // of media, a silence from 8 to 10.4 becomes start 8, end 10, duration 2.4.
      intervals.push_back({std::max(pending_start, 0.0), std::min(*end, media_duration_seconds),
                           std::max(*end - pending_start, 0.0)});
    }
    // Cleared even when the interval was refused, so that a later stray end cannot reuse an old
    // start.
    pending = false;
  }
  // The audio ended while still silent. With 10 s of media and a last start at 8, this adds 8 to
  // 10 with duration 2; a start at 10 or later adds nothing.
  if (pending && media_duration_seconds > pending_start) {
    intervals.push_back({std::max(pending_start, 0.0), media_duration_seconds,
                         media_duration_seconds - pending_start});
  }
  return intervals;
}

SilenceDetection make_silence_detection(std::string input_path, std::vector<SilenceInterval> intervals,
                                        double duration_seconds, double noise_db, double minimum_duration_seconds) {
  double total = 0;
  // Sums the unclamped durations, so the total can slightly exceed the time covered by the listed
  // starts and ends.
  for (const auto& interval : intervals) total += interval.duration_seconds;
  SilenceDetection detection;
  detection.input_path = std::move(input_path);
  // The count must be taken before the next line moves the vector away.
  detection.silence_count = intervals.size();
  detection.intervals = std::move(intervals);
  detection.duration_seconds = duration_seconds;
  detection.noise_db = noise_db;
  detection.minimum_duration_seconds = minimum_duration_seconds;
  detection.total_silence_seconds = total;
  return detection;
}

// A plain function, not a coroutine: the path is copied during the call itself, so the caller's
// text need not outlive it even if the task is awaited later.
Task<Result<SilenceDetection>> detect_silence(const EngineContext& context, std::string_view input_path,
                                              double noise_db, double minimum_duration_seconds) {
  return run_detection(context, std::string(input_path), noise_db, minimum_duration_seconds);
}

}  // namespace zuvo
