/*
 * Asks FFprobe for the times by which the B-roll's windows are read, and turns its compact text
 * into microseconds. Each of the two probes is a command builder and a parser joined by `run`. The
 * first looks at the B-roll itself and yields its time base, its starts and, where the caller
 * wants them, its keyframes, from which `broll_seek_point` picks where decoding begins. The second
 * opens the concat list, so it has to run after the list and the link it names are written.
 */
#include "video/broll/broll_source_timing.h"

#include <algorithm>

#include "base/text.h"
#include "video/broll/broll_read_plan.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffprobe_compact.h"
#include "video/media/media_probe.h"
#include "video/media/time_base.h"

namespace zuvo {
namespace {

constexpr std::string_view kShowEntries =
    "stream=time_base,start_time,has_b_frames:format=format_name,start_time,duration";
// With the keyframes listed.
constexpr std::string_view kPacketEntries = ":packet=pts_time,dts_time,flags";

constexpr std::int64_t kBeforeStartUs = 1'000'000;

// Containers FFmpeg reads as streams whose timestamps may break: its command line then moves
// them by the start of the streams a run uses rather than by the file's.
bool restarts_at_used_streams(std::string_view format_name) {
  // The whole name is compared, so a name that merely contains one of these, or joins several with
  // commas, does not match.
  for (const std::string_view name : {"mpeg", "mpegts", "ogg", "flv", "m4v", "dhav", "ty", "hls"}) {
    if (format_name == name) return true;
  }
  return false;
}

Error omitted(std::string_view what) {
  return Error("FFprobe omitted the B-roll " + std::string(what), ErrorKind::invalid_input);
}

// FFprobe's answer about `display_name`, read by `parse`.
template <typename T>
Task<Result<T>> run(std::shared_ptr<PerformanceReport> performance, platform::ChildCommand command,
                    std::string display_name, Result<T> (*parse)(std::string_view)) {
  auto asking = run_ffprobe_command(std::move(performance), std::move(command), std::move(display_name), ErrorKind::other);
  auto answer = co_await std::move(asking);
  if (!answer.ok()) co_return std::move(answer).error();
  co_return parse(*answer);
}

}  // namespace

bool seeks_land_on_keyframes(std::string_view format_name) {
  // FFprobe names a demuxer by all its aliases joined with commas, hence the prefix for the MOV
  // family. An empty name gives false, which makes the render list keyframes.
  return format_name.starts_with("mov,") || format_name == "matroska,webm" || format_name == "avi";
}

std::int64_t broll_seek_point(const BrollSourceTiming& timing, std::int64_t from_us) {
  if (!timing.keyframes_listed) return from_us;
  // Such a seek lands on the last packet decoded at or before its target, so the target is
  // the keyframe's own decoding time; before the first timestamp it lands on the first.
  std::int64_t point = std::min(timing.file_start_us, timing.video_start_us) - kBeforeStartUs;
  // Keyframes shown at 0, 2 and 4 s, each decoded 0.08 s earlier, give 1,920,000 for a window from
  // 3 s. The last match in listing order wins.
  for (const auto& keyframe : timing.keyframes) {
    if (keyframe.shown_us <= from_us) point = keyframe.decoded_us;
  }
  return point;
}

platform::ChildCommand broll_timing_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                            bool list_keyframes) {
  platform::ChildCommand command;
  command.program = ffprobe;
  // Listing packets makes FFprobe read through the file instead of just its headers, so they are
  // requested only on demand.
  command.args = {"-v",          "error",
                  "-select_streams", "v:0",
                  "-show_entries", std::string(kShowEntries) + std::string(list_keyframes ? kPacketEntries : ""),
                  "-of",          "compact",
                  file.string()};
  return command;
}

// Sections may come in any order: the loop only collects, and values that depend on several lines
// are worked out after it.
Result<BrollSourceTiming> parse_broll_timing(std::string_view answer) {
  BrollSourceTiming timing;
  std::optional<TimeBase> time_base;
  std::optional<std::int64_t> file_start;
  std::optional<std::int64_t> video_start;
  // Keyframes as listed, a presentation time not always given; the longest delay seen.
  std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>> keyframes;
  bool restarts = false;
  bool reordered = false;
  std::optional<std::int64_t> duration;
  std::int64_t longest_delay = 0;
  CompactLine line;
  for (const auto text : split_lines(answer)) {
    parse_compact_line(text, line);
    if (line.section == "packet") {
      // Set by a packet actually seen, not by what was requested, so an answer without packets
      // does not send `broll_seek_point` to an empty list.
      timing.keyframes_listed = true;
      const auto shown = line["pts_time"] ? decimal_micros(*line["pts_time"]) : std::nullopt;
      const auto decoded = line["dts_time"] ? decimal_micros(*line["dts_time"]) : std::nullopt;
      if (shown && decoded) longest_delay = std::max(longest_delay, *shown - *decoded);
      const auto flags = line["flags"];
      // A keyframe with neither time is dropped, as it gives nothing to seek to.
      if (flags && flags->find('K') != std::string_view::npos && (decoded || shown)) {
        keyframes.emplace_back(shown, decoded ? *decoded : *shown);
      }
    } else if (line.section == "stream" && !time_base) {
      if (const auto text = line["time_base"]) time_base = parse_time_base(*text);
      if (const auto start = line["start_time"]) video_start = decimal_micros(*start);
      reordered = compact_integer(line["has_b_frames"]).value_or(0) > 0;
    } else if (line.section == "format") {
      if (const auto start = line["start_time"]) file_start = decimal_micros(*start);
      if (const auto length = line["duration"]) duration = decimal_micros(*length);
      if (const auto name = line["format_name"]) restarts = restarts_at_used_streams(*name);
    }
  }
  if (!time_base) return omitted("time base");
  timing.time_base = *time_base;
  for (const auto& [shown, decoded] : keyframes) {
    // With a longest delay of 80,000, a keyframe decoded at 1,920,000 and lacking a presentation
    // time counts as shown at 2,000,000. Leaning late makes the seek choose an earlier keyframe,
    // which costs some decoding, rather than one past the window's start.
    timing.keyframes.push_back({shown ? *shown : decoded + longest_delay, decoded});
  }
  timing.file_start_us = file_start.value_or(0);
  // A missing or unreadable video start falls back to the file's, and an earlier one is raised to
  // it.
  timing.video_start_us = std::max(video_start.value_or(timing.file_start_us), timing.file_start_us);
  timing.read_start_us = restarts ? timing.video_start_us : timing.file_start_us;
  // The room is the whole stated length, 12,500,000 for 12.5 s, or 0 when none is stated; the
  // render may lower it afterwards.
  if (reordered) timing.reorder_room_us = std::max<std::int64_t>(duration.value_or(0), 0);
  return timing;
}

Task<Result<BrollSourceTiming>> probe_broll_timing(const EngineContext& context, std::string display_name,
                                                   std::filesystem::path file, bool list_keyframes) {
  return run(context.performance, broll_timing_command(context.tools.ffprobe, file, list_keyframes),
             std::move(display_name), &parse_broll_timing);
}

platform::ChildCommand list_start_command(const std::filesystem::path& ffprobe, const std::filesystem::path& list) {
  platform::ChildCommand command;
  command.program = ffprobe;
  // No stream is selected, because the start wanted is the earliest across the list's streams,
  // sound included.
  command.args = {"-v", "error", "-f", "concat", "-i", list.string(), "-show_entries", "format=start_time", "-of",
                  "compact"};
  return command;
}

Result<std::int64_t> parse_list_start(std::string_view answer) {
  CompactLine line;
  for (const auto text : split_lines(answer)) {
    parse_compact_line(text, line);
    if (line.section != "format") continue;
    const auto start = line["start_time"];
    // An absent start counts as 0, but text that cannot be read is an error, since the plan's
    // times are moved by this number.
    if (!start || *start == "N/A") return 0;
    if (const auto micros = decimal_micros(*start)) return *micros;
    return Error("ffprobe returned an unreadable start of the B-roll's window list", ErrorKind::invalid_input);
  }
  return 0;
}

Task<Result<std::int64_t>> probe_list_start(const EngineContext& context, std::filesystem::path list) {
  return run(context.performance, list_start_command(context.tools.ffprobe, list), "the B-roll's window list",
             &parse_list_start);
}

}  // namespace zuvo
