#include "video/broll/broll_source_timing.h"

#include <algorithm>

#include "base/text.h"
#include "video/broll/broll_read_plan.h"
#include "video/engine_context.h"
#include "video/ffmpeg/ffprobe_compact.h"
#include "video/timed_child.h"

namespace zuvo {
namespace {

constexpr std::string_view kShowEntries = "stream=time_base,start_time:format=start_time";

Error omitted(std::string_view what) {
  return Error("FFprobe omitted the B-roll " + std::string(what), ErrorKind::invalid_input);
}

// "1/15360"
bool read_time_base(std::string_view text, BrollSourceTiming& timing) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  const auto num = compact_integer(text.substr(0, slash));
  const auto den = compact_integer(text.substr(slash + 1));
  if (!num || !den || *num <= 0 || *den <= 0) return false;
  timing.time_base_num = *num;
  timing.time_base_den = *den;
  return true;
}

Task<Result<BrollSourceTiming>> run(std::shared_ptr<PerformanceReport> performance, platform::ChildCommand command,
                                    std::string display_name) {
  auto running = run_timed_child(std::move(performance), PerformanceStage::inspect, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch ffprobe");
  if (!ran->exit.success()) {
    co_return Error("ffprobe could not inspect " + display_name + ": " + stderr_excerpt(ran->stderr_lines));
  }
  co_return parse_broll_timing(ran->stdout_bytes);
}

}  // namespace

platform::ChildCommand broll_timing_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v",      "error", "-select_streams", "v:0", "-show_entries", std::string(kShowEntries),
                  "-of",     "compact", file.string()};
  return command;
}

Result<BrollSourceTiming> parse_broll_timing(std::string_view answer) {
  BrollSourceTiming timing;
  bool have_time_base = false;
  std::optional<std::int64_t> file_start;
  std::optional<std::int64_t> video_start;
  for (const auto text : split_lines(answer)) {
    const CompactLine line = parse_compact_line(text);
    if (line.section == "stream" && !have_time_base) {
      const auto time_base = line["time_base"];
      have_time_base = time_base && read_time_base(*time_base, timing);
      if (const auto start = line["start_time"]) video_start = decimal_micros(*start);
    } else if (line.section == "format") {
      if (const auto start = line["start_time"]) file_start = decimal_micros(*start);
    }
  }
  if (!have_time_base) return omitted("time base");
  timing.file_start_us = file_start.value_or(0);
  timing.video_start_us = std::max(video_start.value_or(timing.file_start_us), timing.file_start_us);
  return timing;
}

Task<Result<BrollSourceTiming>> probe_broll_timing(const EngineContext& context, std::string display_name,
                                                   std::filesystem::path file) {
  return run(context.performance, broll_timing_command(context.tools.ffprobe, file), std::move(display_name));
}

}  // namespace zuvo
