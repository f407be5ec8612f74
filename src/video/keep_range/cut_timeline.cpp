#include "video/keep_range/cut_timeline.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/float_word.h"
#include "base/text.h"
#include "video/ffmpeg/ffprobe_compact.h"
#include "video/engine_context.h"
#include "video/timed_child.h"

namespace zuvo {
namespace {

// A single frame that FFprobe gives no duration lasts as long as one at 30 fps.
constexpr double kLoneFrameSeconds = 1.0 / 30;
// Audio layouts FFmpeg can carry in raw form; more channels than this are not a recording.
constexpr std::int64_t kMaxAudioChannels = 64;

Error unreadable(std::string_view what) {
  return Error("ffprobe returned an unreadable " + std::string(what), ErrorKind::invalid_input);
}

struct TimeBase {
  std::int64_t numerator = 1;
  std::int64_t denominator = 1;

  // One rounding only, so a frame at 5120/15360 s is the same double as 1.0 / 3.
  double seconds(std::int64_t ticks) const {
    return static_cast<double>(ticks * numerator) / static_cast<double>(denominator);
  }
  std::string ratio() const { return std::to_string(numerator) + ":" + std::to_string(denominator); }
};

Result<TimeBase> parse_time_base(std::optional<std::string_view> text, std::string_view what) {
  if (!text) return unreadable(what);
  const auto slash = text->find('/');
  if (slash == std::string_view::npos) return unreadable(what);
  const auto numerator = compact_integer(text->substr(0, slash));
  const auto denominator = compact_integer(text->substr(slash + 1));
  if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0) return unreadable(what);
  return TimeBase{*numerator, *denominator};
}

Result<AudioLayout> audio_layout_of(const CompactLine& stream) {
  AudioLayout layout;
  layout.format = pcm_format_for_sample_fmt(stream["sample_fmt"].value_or(""));
  const auto rate = compact_integer(stream["sample_rate"]);
  if (!rate || *rate <= 0 || *rate > UINT32_MAX) return unreadable("audio sample rate");
  layout.sample_rate = static_cast<std::uint32_t>(*rate);
  const auto channels = compact_integer(stream["channels"]);
  if (!channels || *channels <= 0 || *channels > kMaxAudioChannels) return unreadable("audio channel count");
  layout.channels = static_cast<std::uint32_t>(*channels);
  const auto name = stream["channel_layout"].value_or("");
  if (!name.empty() && name != "unknown" && name != "N/A") layout.channel_layout = std::string(name);
  return layout;
}

struct Packet {
  std::int64_t pts = 0;
  std::optional<std::int64_t> duration;
};

Result<FrameGrid> frame_grid_of(std::vector<Packet> packets, const TimeBase& time_base, double start_seconds) {
  if (packets.empty()) return Error("ffprobe found no timed video frames", ErrorKind::invalid_input);
  std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
  packets.erase(std::unique(packets.begin(), packets.end(),
                            [](const Packet& a, const Packet& b) { return a.pts == b.pts; }),
                packets.end());
  FrameGrid grid;
  grid.time_base = time_base.ratio();
  grid.frame_starts_seconds.reserve(packets.size());
  for (const auto& packet : packets) grid.frame_starts_seconds.push_back(time_base.seconds(packet.pts) - start_seconds);
  const Packet& last = packets.back();
  if (last.duration && *last.duration > 0) {
    grid.end_seconds = time_base.seconds(last.pts + *last.duration) - start_seconds;
  } else if (packets.size() > 1) {
    grid.end_seconds = time_base.seconds(2 * last.pts - packets[packets.size() - 2].pts) - start_seconds;
  } else {
    grid.end_seconds = grid.frame_starts_seconds.back() + kLoneFrameSeconds;
  }
  return grid;
}

Task<Result<CutTimeline>> read_timeline(Task<Result<platform::ChildOutput>> running) {
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch ffprobe");
  if (!ran->exit.success()) {
    co_return Error("ffprobe could not read the input's frame times: " + stderr_excerpt(ran->stderr_lines));
  }
  co_return cut_timeline_from_ffprobe(ran->stdout_bytes);
}

}  // namespace

platform::ChildCommand cut_timeline_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                            bool with_frames) {
  std::string entries = "format=start_time:stream=index,codec_type,time_base,sample_fmt,sample_rate,channels,channel_layout";
  if (with_frames) entries += ":packet=stream_index,pts,dts,duration,flags";
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error", "-show_entries", entries, "-of", "compact=p=1:nk=0", file.string()};
  return command;
}

Result<CutTimeline> cut_timeline_from_ffprobe(std::string_view answer) {
  // Packets come first in the answer but are read last, once the streams say which is the
  // video; lines are parsed as they are read, never all kept.
  constexpr std::string_view kPacket = "packet|";
  const std::vector<std::string_view> lines = split_lines(answer);
  double start_seconds = 0;
  std::optional<CompactLine> video;
  std::optional<CompactLine> audio;
  bool listed_packets = false;
  for (const auto text : lines) {
    if (text.starts_with(kPacket)) {
      listed_packets = true;
      continue;
    }
    const CompactLine line = parse_compact_line(text);
    if (line.section == "stream") {
      const auto type = line["codec_type"];
      if (type == "video" && !video) video = line;
      if (type == "audio" && !audio) audio = line;
    } else if (line.section == "format") {
      const auto start = line["start_time"];
      if (start && *start != "N/A") {
        auto parsed = parse_float_word(*start);
        if (!parsed.ok() || !std::isfinite(*parsed)) return unreadable("start time");
        start_seconds = *parsed;
      }
    }
  }

  CutTimeline timeline;
  if (audio) timeline.audio = ZUVO_TRY(audio_layout_of(*audio));
  if (!video || !listed_packets) return timeline;
  const auto video_index = (*video)["index"];
  const TimeBase time_base = ZUVO_TRY(parse_time_base((*video)["time_base"], "video time base"));
  std::optional<std::string_view> audio_index;
  TimeBase audio_time_base;
  if (audio) {
    audio_index = (*audio)["index"];
    audio_time_base = ZUVO_TRY(parse_time_base((*audio)["time_base"], "audio time base"));
  }
  std::vector<Packet> packets;
  std::optional<std::int64_t> audio_end_ticks;
  CompactLine line;
  for (const auto text : lines) {
    if (!text.starts_with(kPacket)) continue;
    parse_compact_line(text, line);
    const auto stream = line["stream_index"];
    const bool is_video = stream == video_index;
    if (!is_video && (!audio_index || stream != *audio_index)) continue;
    if (line["flags"].value_or("").find('D') != std::string_view::npos) continue;
    auto pts = compact_integer(line["pts"]);
    if (!pts) pts = compact_integer(line["dts"]);
    if (!pts) continue;
    const auto duration = compact_integer(line["duration"]);
    if (is_video) {
      packets.push_back({*pts, duration});
    } else {
      const std::int64_t end = *pts + std::max<std::int64_t>(duration.value_or(0), 0);
      audio_end_ticks = std::max(audio_end_ticks.value_or(end), end);
    }
  }
  if (audio_end_ticks) timeline.audio_end_seconds = audio_time_base.seconds(*audio_end_ticks) - start_seconds;
  timeline.frames = ZUVO_TRY(frame_grid_of(std::move(packets), time_base, start_seconds));
  return timeline;
}

Task<Result<CutTimeline>> probe_cut_timeline(const EngineContext& context, const std::filesystem::path& file,
                                             bool with_frames) {
  return read_timeline(run_timed_child(context.performance, PerformanceStage::inspect,
                                       cut_timeline_command(context.tools.ffprobe, file, with_frames)));
}

}  // namespace zuvo
