#include "video/keep_range/cut_timeline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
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

// A video stream's listed packets: only their times, in listing order.
struct VideoPackets {
  std::string stream;
  std::vector<std::int64_t> pts;
  // The latest packet's time and duration, for where the last frame ends.
  std::int64_t last_pts = 0;
  std::optional<std::int64_t> last_duration;
};

Result<FrameGrid> frame_grid_of(VideoPackets packets, const TimeBase& time_base, double start_seconds) {
  auto& pts = packets.pts;
  if (pts.empty()) return Error("ffprobe found no timed video frames", ErrorKind::invalid_input);
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  FrameGrid grid;
  grid.time_base = time_base.ratio();
  grid.frame_starts_seconds.reserve(pts.size());
  for (const auto tick : pts) grid.frame_starts_seconds.push_back(time_base.seconds(tick) - start_seconds);
  const std::int64_t last = pts.back();
  if (packets.last_duration && *packets.last_duration > 0) {
    grid.end_seconds = time_base.seconds(last + *packets.last_duration) - start_seconds;
  } else if (pts.size() > 1) {
    grid.end_seconds = time_base.seconds(2 * last - pts[pts.size() - 2]) - start_seconds;
  } else {
    grid.end_seconds = grid.frame_starts_seconds.back() + kLoneFrameSeconds;
  }
  return grid;
}

// FFprobe's answer read line by line as it arrives. An hour's listing is hundreds of
// thousands of lines; what stays is each video packet's time and each sound stream's end.
// Packets come before the streams in the answer, so each names its own stream's type.
class TimelineListing {
 public:
  void take(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto newline = bytes.find('\n');
      if (newline == std::string_view::npos) {
        partial_.append(bytes);
        return;
      }
      if (partial_.empty()) {
        read_line(bytes.substr(0, newline));
      } else {
        partial_.append(bytes.substr(0, newline));
        read_line(partial_);
        partial_.clear();
      }
      bytes.remove_prefix(newline + 1);
    }
  }

  Result<CutTimeline> finish() && {
    if (!partial_.empty()) read_line(std::exchange(partial_, {}));
    if (bad_start_) return unreadable("start time");
    CutTimeline timeline;
    std::optional<CompactLine> audio;
    if (audio_stream_) audio = parse_compact_line(*audio_stream_);
    if (audio) timeline.audio = ZUVO_TRY(audio_layout_of(*audio));
    if (!video_stream_ || !listed_packets_) return timeline;
    const CompactLine video = parse_compact_line(*video_stream_);
    const TimeBase time_base = ZUVO_TRY(parse_time_base(video["time_base"], "video time base"));
    if (audio) {
      const TimeBase audio_time_base = ZUVO_TRY(parse_time_base((*audio)["time_base"], "audio time base"));
      for (const auto& [stream, end] : audio_ends_) {
        if (stream == (*audio)["index"]) timeline.audio_end_seconds = audio_time_base.seconds(end) - start_seconds_;
      }
    }
    VideoPackets packets;
    for (auto& listed : video_packets_) {
      if (listed.stream == video["index"]) packets = std::move(listed);
    }
    video_packets_.clear();
    timeline.frames = ZUVO_TRY(frame_grid_of(std::move(packets), time_base, start_seconds_));
    return timeline;
  }

 private:
  void read_line(std::string_view text) {
    constexpr std::string_view kPacket = "packet|";
    if (text.starts_with(kPacket)) {
      listed_packets_ = true;
      read_packet(text);
      return;
    }
    parse_compact_line(text, line_);
    if (line_.section == "stream") {
      const auto type = line_["codec_type"];
      if (type == "video" && !video_stream_) video_stream_ = std::string(text);
      if (type == "audio" && !audio_stream_) audio_stream_ = std::string(text);
    } else if (line_.section == "format") {
      const auto start = line_["start_time"];
      if (start && *start != "N/A") {
        auto parsed = parse_float_word(*start);
        bad_start_ = !parsed.ok() || !std::isfinite(*parsed);
        if (!bad_start_) start_seconds_ = *parsed;
      }
    }
  }

  // Packets flagged for discard (outside an edit list) give no frame; a packet without a
  // pts takes its dts.
  void read_packet(std::string_view text) {
    parse_compact_line(text, line_);
    const auto type = line_["codec_type"];
    const bool is_video = type == "video";
    if (!is_video && type != "audio") return;
    if (line_["flags"].value_or("").find('D') != std::string_view::npos) return;
    auto pts = compact_integer(line_["pts"]);
    if (!pts) pts = compact_integer(line_["dts"]);
    if (!pts) return;
    const auto stream = line_["stream_index"].value_or("");
    const auto duration = compact_integer(line_["duration"]);
    if (is_video) {
      VideoPackets& packets = video_packets_of(stream);
      if (packets.pts.empty() || *pts > packets.last_pts) {
        packets.last_pts = *pts;
        packets.last_duration = duration;
      }
      packets.pts.push_back(*pts);
      return;
    }
    const std::int64_t end = *pts + std::max<std::int64_t>(duration.value_or(0), 0);
    for (auto& [listed, latest] : audio_ends_) {
      if (listed == stream) {
        latest = std::max(latest, end);
        return;
      }
    }
    audio_ends_.emplace_back(std::string(stream), end);
  }

  VideoPackets& video_packets_of(std::string_view stream) {
    for (auto& packets : video_packets_) {
      if (packets.stream == stream) return packets;
    }
    video_packets_.push_back({std::string(stream), {}, 0, std::nullopt});
    return video_packets_.back();
  }

  std::string partial_;
  CompactLine line_;
  bool listed_packets_ = false;
  bool bad_start_ = false;
  double start_seconds_ = 0;
  std::optional<std::string> video_stream_;
  std::optional<std::string> audio_stream_;
  std::vector<VideoPackets> video_packets_;
  std::vector<std::pair<std::string, std::int64_t>> audio_ends_;
};

Task<Result<CutTimeline>> read_timeline(platform::ChildCommand command, std::shared_ptr<PerformanceReport> report) {
  auto listing = std::make_shared<TimelineListing>();
  command.take_stdout = [listing](std::string_view bytes) { listing->take(bytes); };
  auto running = run_timed_child(std::move(report), PerformanceStage::inspect, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch ffprobe");
  if (!ran->exit.success()) {
    co_return Error("ffprobe could not read the input's frame times: " + stderr_excerpt(ran->stderr_lines));
  }
  co_return std::move(*listing).finish();
}

}  // namespace

platform::ChildCommand cut_timeline_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                            bool with_frames) {
  std::string entries = "format=start_time:stream=index,codec_type,time_base,sample_fmt,sample_rate,channels,channel_layout";
  if (with_frames) entries += ":packet=codec_type,stream_index,pts,dts,duration,flags";
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error", "-show_entries", entries, "-of", "compact=p=1:nk=0", file.string()};
  return command;
}

Result<CutTimeline> cut_timeline_from_ffprobe(std::string_view answer) {
  TimelineListing listing;
  listing.take(answer);
  return std::move(listing).finish();
}

Task<Result<CutTimeline>> probe_cut_timeline(const EngineContext& context, const std::filesystem::path& file,
                                             bool with_frames) {
  return read_timeline(cut_timeline_command(context.tools.ffprobe, file, with_frames), context.performance);
}

}  // namespace zuvo
