#include "video/keep_range/cut_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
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

// Packets listed one after another in decode order, each where the one before it ends
// (its dts plus its duration): what one interval of a listing holds.
struct PacketRun {
  // The first keyframe's times.
  std::optional<std::int64_t> key_pts;
  std::optional<std::int64_t> key_dts;
  std::optional<std::int64_t> last_dts;
  std::optional<std::int64_t> last_duration;
};

// A video stream's listed packets: only their times, in listing order.
struct VideoPackets {
  std::string stream;
  std::vector<std::int64_t> pts;
  // The latest packet's time and duration, for where the last frame ends.
  std::int64_t last_pts = 0;
  std::optional<std::int64_t> last_duration;
  std::vector<PacketRun> runs;
  // The most a packet is shown after it is decoded (pts less dts).
  std::int64_t reorder_ticks = 0;
};

// Every packet, those flagged for discard too, continues its run or starts the next one.
void follow_run(VideoPackets& packets, std::optional<std::int64_t> pts, std::optional<std::int64_t> dts,
                std::optional<std::int64_t> duration, bool keyframe) {
  auto& runs = packets.runs;
  const bool continues = dts && !runs.empty() && runs.back().last_dts && *dts > *runs.back().last_dts &&
                         runs.back().last_duration && *dts == *runs.back().last_dts + *runs.back().last_duration;
  if (!continues) runs.emplace_back();
  PacketRun& run = runs.back();
  run.last_dts = dts;
  run.last_duration = duration;
  if (keyframe && pts && dts && !run.key_pts) {
    run.key_pts = pts;
    run.key_dts = dts;
  }
  if (pts && dts) packets.reorder_ticks = std::max(packets.reorder_ticks, *pts - *dts);
}

// Where a listing by intervals holds every frame, on the frames' clock. Run i is interval
// i's when there are as many runs as intervals (an interval seeks back, so each begins a
// run); otherwise nothing is trusted. A run holds every frame shown from its first
// keyframe on (and from its dts plus the stream's reordering, for frames decoded before
// it) up to its last dts, since each frame after it is decoded later and shown no earlier
// than it is decoded. The first interval lists to the file's end, and one from before any
// start lists from its first packet.
std::vector<ClipRange> listed_spans_of(const VideoPackets& packets, const TimeBase& time_base, double start_seconds,
                                       std::span<const ListingInterval> intervals) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::vector<ClipRange> spans;
  if (packets.runs.size() != intervals.size()) return spans;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    const PacketRun& run = packets.runs[i];
    if (!run.key_pts || !run.last_dts) continue;
    double from = time_base.seconds(std::max(*run.key_pts, *run.key_dts + packets.reorder_ticks)) - start_seconds;
    double to = time_base.seconds(*run.last_dts) - start_seconds;
    if (!intervals[i].to_seconds) to = kInfinity;
    if (intervals[i].from_seconds == kBeforeAnyStartSeconds) from = -kInfinity;
    if (from <= to) spans.push_back({from, to});
  }
  std::sort(spans.begin(), spans.end(),
            [](const ClipRange& a, const ClipRange& b) { return a.start_seconds < b.start_seconds; });
  std::vector<ClipRange> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.start_seconds <= merged.back().end_seconds) {
      merged.back().end_seconds = std::max(merged.back().end_seconds, span.end_seconds);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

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
  explicit TimelineListing(std::vector<ListingInterval> intervals) : intervals_(std::move(intervals)) {}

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
    std::optional<std::vector<ClipRange>> spans;
    if (!intervals_.empty()) spans = listed_spans_of(packets, time_base, start_seconds_, intervals_);
    timeline.frames = ZUVO_TRY(frame_grid_of(std::move(packets), time_base, start_seconds_));
    timeline.frames->listed_spans = std::move(spans);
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
    const auto flags = line_["flags"].value_or("");
    const auto stream = line_["stream_index"].value_or("");
    const auto dts = compact_integer(line_["dts"]);
    const auto duration = compact_integer(line_["duration"]);
    auto pts = compact_integer(line_["pts"]);
    if (is_video && !intervals_.empty()) {
      follow_run(video_packets_of(stream), pts, dts, duration, flags.find('K') != std::string_view::npos);
    }
    if (flags.find('D') != std::string_view::npos) return;
    if (!pts) pts = dts;
    if (!pts) return;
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
    video_packets_.push_back({std::string(stream), {}, 0, std::nullopt, {}, 0});
    return video_packets_.back();
  }

  // None for a whole listing, which needs no runs.
  std::vector<ListingInterval> intervals_;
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

Task<Result<CutTimeline>> read_timeline(platform::ChildCommand command, std::vector<ListingInterval> intervals,
                                        std::shared_ptr<PerformanceReport> report) {
  auto listing = std::make_shared<TimelineListing>(std::move(intervals));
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
                                            bool with_frames, std::span<const ListingInterval> intervals) {
  std::string entries = "format=start_time:stream=index,codec_type,time_base,sample_fmt,sample_rate,channels,channel_layout";
  if (with_frames) entries += ":packet=codec_type,stream_index,pts,dts,duration,flags";
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error", "-show_entries", entries, "-of", "compact=p=1:nk=0"};
  if (with_frames && !intervals.empty()) command.args.insert(command.args.end(), {"-read_intervals", read_intervals_arg(intervals)});
  command.args.push_back(file.string());
  return command;
}

Result<CutTimeline> cut_timeline_from_ffprobe(std::string_view answer, std::span<const ListingInterval> intervals) {
  TimelineListing listing({intervals.begin(), intervals.end()});
  listing.take(answer);
  return std::move(listing).finish();
}

Task<Result<CutTimeline>> probe_cut_timeline(const EngineContext& context, const std::filesystem::path& file,
                                             bool with_frames, std::vector<ListingInterval> intervals) {
  if (!with_frames) intervals.clear();
  auto command = cut_timeline_command(context.tools.ffprobe, file, with_frames, intervals);
  return read_timeline(std::move(command), std::move(intervals), context.performance);
}

Task<Result<CutTimeline>> probe_cut_timeline_around(const EngineContext& context, const std::filesystem::path& file,
                                                    std::span<const ClipRange> ranges) {
  auto intervals = listing_intervals(ranges);
  return probe_cut_timeline(context, file, true, intervals ? std::move(*intervals) : std::vector<ListingInterval>{});
}

Task<Result<CutTimeline>> whole_listing_unless_decided(EngineContext context, std::filesystem::path file,
                                                       std::vector<ClipRange> ranges, bool seekable,
                                                       Result<CutTimeline> listed) {
  if (!listing_intervals(ranges)) co_return listed;
  if (listed.ok() && seekable && listed->frames && frame_grid_decides(ranges, *listed->frames)) co_return listed;
  auto listing = probe_cut_timeline(context, file, true);
  co_return co_await std::move(listing);
}

}  // namespace zuvo
