#include "video/media/cut_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/float_word.h"
#include "base/run_alongside.h"
#include "base/text.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/clock_text.h"
#include "video/ffmpeg/ffprobe_compact.h"
#include "video/media/exact_seek.h"
#include "video/media/frame_rate.h"
#include "video/media/picture_pacing.h"
#include "video/media/time_base.h"

namespace zuvo {
namespace {

// A single frame that FFprobe gives no duration lasts as long as one at 30 fps.
constexpr double kLoneFrameSeconds = 1.0 / 30;
// Audio layouts FFmpeg can carry in raw form; more channels than this are not a recording.
constexpr std::int64_t kMaxAudioChannels = 64;

Error unreadable(std::string_view what) {
  return Error("ffprobe returned an unreadable " + std::string(what), ErrorKind::invalid_input);
}

Result<TimeBase> read_time_base(std::optional<std::string_view> text, std::string_view what) {
  const auto time_base = text ? parse_time_base(*text) : std::nullopt;
  if (!time_base) return unreadable(what);
  return *time_base;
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

// Packets listed one after another in decode order, each following the one before it in
// the file: what one interval of a listing holds.
struct PacketRun {
  // The first keyframe's times.
  std::optional<std::int64_t> key_pts;
  std::optional<std::int64_t> key_dts;
  std::optional<std::int64_t> last_dts;
  std::optional<std::int64_t> last_duration;
  std::optional<std::int64_t> last_pos;
  // Every packet's pts from the first keyframe on, in decode order, for a run whose decode
  // times are not all listed (Matroska lists none for pictures that are reordered).
  std::vector<std::int64_t> pts_from_key;
  bool decode_times_listed = true;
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

// A packet continues the run before it when it lies further on in the file (a new interval
// seeks back, to a keyframe at or before where the last one began); without positions, when
// it is decoded right where the one before it ends. Every packet, those flagged for discard
// too, continues its run or starts the next one.
void follow_run(VideoPackets& packets, std::optional<std::int64_t> pts, std::optional<std::int64_t> dts,
                std::optional<std::int64_t> duration, std::optional<std::int64_t> pos, bool keyframe) {
  auto& runs = packets.runs;
  bool continues = false;
  if (!runs.empty()) {
    const PacketRun& last = runs.back();
    if (pos && last.last_pos) {
      continues = *pos > *last.last_pos;
    } else {
      continues = dts && last.last_dts && *dts > *last.last_dts && last.last_duration &&
                  *dts == *last.last_dts + *last.last_duration;
    }
  }
  if (!continues) runs.emplace_back();
  PacketRun& run = runs.back();
  run.last_dts = dts;
  run.last_duration = duration;
  run.last_pos = pos;
  if (keyframe && pts && !run.key_pts) {
    run.key_pts = pts;
    run.key_dts = dts;
  }
  if (run.key_pts && pts) {
    run.pts_from_key.push_back(*pts);
    if (!dts) run.decode_times_listed = false;
  }
  if (pts && dts) packets.reorder_ticks = std::max(packets.reorder_ticks, *pts - *dts);
}

// How far the listed frames are shown out of their decode order: the most frames decoded
// before one and shown after it, or decoded after one and shown before it, in any run.
std::size_t reorder_depth_of(const std::vector<PacketRun>& runs) {
  std::size_t depth = 0;
  for (const auto& run : runs) {
    const auto& pts = run.pts_from_key;
    std::vector<std::size_t> order(pts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pts[a] < pts[b]; });
    std::vector<std::size_t> rank(pts.size());
    for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    // A Fenwick tree counts, for each packet, those decoded before it and shown earlier.
    std::vector<std::size_t> tree(pts.size() + 1, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      std::size_t earlier = 0;
      for (std::size_t at = rank[i]; at > 0; at -= at & (~at + 1)) earlier += tree[at];
      depth = std::max({depth, i - earlier, rank[i] - earlier});
      for (std::size_t at = rank[i] + 1; at < tree.size(); at += at & (~at + 1)) ++tree[at];
    }
  }
  return depth;
}

// Where a listing by intervals holds every frame, on the frames' clock. Run i is interval
// i's when there are as many runs as intervals (an interval seeks back, so each begins a
// run); otherwise nothing is trusted. A run holds every frame shown from its first
// keyframe on (and from its dts plus the stream's reordering, for frames decoded before
// it) up to its last dts, since each frame after it is decoded later and shown no earlier
// than it is decoded. Without decode times the reordering is counted in frames: a frame
// decoded before the keyframe can show after at most that many listed frames, and one
// decoded after the run before at most that many. The first interval lists to the file's
// end, and one from before any start lists from its first packet.
std::vector<ClipRange> listed_spans_of(const VideoPackets& packets, const TimeBase& time_base, double start_seconds,
                                       std::span<const ListingInterval> intervals, std::size_t stream_reorder) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::vector<ClipRange> spans;
  if (packets.runs.size() != intervals.size()) return spans;
  // Counted only where a run lacks decode times: it sorts every listed packet.
  const bool counts_reordering = std::any_of(packets.runs.begin(), packets.runs.end(), [](const PacketRun& run) {
    return !(run.decode_times_listed && run.key_dts && run.last_dts);
  });
  const std::size_t depth = counts_reordering ? std::max(stream_reorder, reorder_depth_of(packets.runs)) : 0;
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    const PacketRun& run = packets.runs[i];
    if (!run.key_pts) continue;
    double from = 0;
    double to = 0;
    if (run.decode_times_listed && run.key_dts && run.last_dts) {
      from = time_base.seconds(std::max(*run.key_pts, *run.key_dts + packets.reorder_ticks)) - start_seconds;
      to = time_base.seconds(*run.last_dts) - start_seconds;
    } else {
      std::vector<std::int64_t> shown = run.pts_from_key;
      std::sort(shown.begin(), shown.end());
      const auto key = std::lower_bound(shown.begin(), shown.end(), *run.key_pts);
      const auto key_rank = static_cast<std::size_t>(key - shown.begin());
      // The run to the file's end needs no end of its own: nothing is decoded after it.
      const std::size_t last = intervals[i].to_seconds ? depth : 0;
      if (key_rank + depth + last >= shown.size()) continue;
      from = time_base.seconds(shown[key_rank + depth]) - start_seconds;
      to = time_base.seconds(shown[shown.size() - 1 - last]) - start_seconds;
    }
    if (!intervals[i].to_seconds) to = kInfinity;
    if (intervals[i].from_seconds == kBeforeAnyStartSeconds) from = -kInfinity;
    if (from <= to) spans.push_back({from, to});
  }
  return joined_ranges(std::move(spans));
}

// A Matroska tag's time, "00:00:20.021000000", in seconds; none for anything else.
std::optional<double> tag_seconds(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto seconds = clock_seconds(*text);
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
  return seconds;
}

// The grid of the listed frames. The last frame ends after its own duration, or as long
// after its start as the frame before it; where its container shows it to the file's end,
// at `stated_end_seconds` as far as held_picture_end lets a header say.
Result<FrameGrid> frame_grid_of(VideoPackets packets, const TimeBase& time_base, double start_seconds,
                                std::optional<double> stated_end_seconds, std::optional<double> sound_end_seconds) {
  auto& pts = packets.pts;
  if (pts.empty()) return Error("ffprobe found no timed video frames", ErrorKind::invalid_input);
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  FrameGrid grid;
  grid.time_base = time_base;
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
  if (stated_end_seconds && *stated_end_seconds > grid.frame_starts_seconds.back()) {
    const LastPicture last_picture{grid.frame_starts_seconds.back(), grid.end_seconds};
    grid.end_seconds = held_picture_end(*stated_end_seconds, last_picture, sound_end_seconds);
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
    timeline.intervals = intervals_;
    timeline.listed_packets = packet_count_;
    if (audio && packet_count_ > 0) {
      const TimeBase audio_time_base = ZUVO_TRY(read_time_base((*audio)["time_base"], "audio time base"));
      for (const auto& [stream, end] : audio_ends_) {
        if (stream == (*audio)["index"]) timeline.audio_end_seconds = audio_time_base.seconds(end) - start_seconds_;
      }
    }
    if (!video_stream_ || packet_count_ == 0) return timeline;
    const CompactLine video = parse_compact_line(*video_stream_);
    const TimeBase time_base = ZUVO_TRY(read_time_base(video["time_base"], "video time base"));
    VideoPackets packets;
    for (auto& listed : video_packets_) {
      if (listed.stream == video["index"]) packets = std::move(listed);
    }
    video_packets_.clear();
    std::optional<std::vector<ClipRange>> spans;
    if (!intervals_.empty()) {
      const auto reorder = compact_integer(video["has_b_frames"]);
      const std::size_t stream_reorder = reorder && *reorder > 0 ? static_cast<std::size_t>(*reorder) : 0;
      spans = listed_spans_of(packets, time_base, start_seconds_, intervals_, stream_reorder);
    }
    timeline.frames = ZUVO_TRY(
        frame_grid_of(std::move(packets), time_base, start_seconds_, stated_end(video), timeline.audio_end_seconds));
    timeline.frames->listed_spans = std::move(spans);
    return timeline;
  }

 private:
  // Where the last picture stops being shown, on the frames' clock, where the frames' own
  // times do not say (last_picture_shown_to_file_end): a Matroska or WebM writer times a
  // frame only if it chooses to (a browser's recorder times none, and FFprobe then guesses
  // one tick of the millisecond clock; FFmpeg's writer states its guess from the average
  // rate). There the file's end ends it: its timestamps count from zero, so the file ends at
  // its duration; without one, the stream's DURATION tag.
  std::optional<double> stated_end(const CompactLine& video) const {
    if (!last_picture_shown_to_file_end(format_name_)) return std::nullopt;
    if (file_end_seconds_) return *file_end_seconds_ - start_seconds_;
    const auto end = tag_seconds(video["tag:DURATION"]);
    if (end) return *end - start_seconds_;
    return std::nullopt;
  }

  void read_line(std::string_view text) {
    constexpr std::string_view kPacket = "packet|";
    if (text.starts_with(kPacket)) {
      ++packet_count_;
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
      format_name_ = line_["format_name"].value_or("");
      if (const auto duration = line_["duration"]; duration && *duration != "N/A") {
        auto parsed = parse_float_word(*duration);
        if (parsed.ok() && std::isfinite(*parsed)) file_end_seconds_ = *parsed;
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
      follow_run(video_packets_of(stream), pts, dts, duration, compact_integer(line_["pos"]),
                 flags.find('K') != std::string_view::npos);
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
  std::size_t packet_count_ = 0;
  bool bad_start_ = false;
  double start_seconds_ = 0;
  std::string format_name_;
  std::optional<double> file_end_seconds_;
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

// Where each interval's seek lands: the first video packet FFprobe lists after it, on the
// file's clock less its start, and how long the file lasts. None when FFprobe does not say
// for every interval.
struct Landings {
  std::vector<double> seconds;
  double duration_seconds = 0;
};

platform::ChildCommand landing_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                       std::span<const ListingInterval> intervals) {
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "format=start_time,duration:packet=pts_time",
                  "-of", "compact=p=1:nk=0", "-read_intervals", landing_intervals_arg(intervals), file.string()};
  return command;
}

std::optional<double> compact_seconds(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto parsed = parse_float_word(*text);
  if (!parsed.ok() || !std::isfinite(*parsed)) return std::nullopt;
  return *parsed;
}

std::optional<Landings> landings_from_ffprobe(std::string_view answer, std::size_t count) {
  Landings out;
  double start = 0;
  std::optional<double> duration;
  for (const auto line : split_lines(answer)) {
    const CompactLine fields = parse_compact_line(line);
    if (fields.section == "packet") {
      const auto at = compact_seconds(fields["pts_time"]);
      if (!at) return std::nullopt;
      out.seconds.push_back(*at);
    } else if (fields.section == "format") {
      start = compact_seconds(fields["start_time"]).value_or(0);
      duration = compact_seconds(fields["duration"]);
    }
  }
  if (out.seconds.size() != count || !duration) return std::nullopt;
  for (auto& at : out.seconds) at -= start;
  out.duration_seconds = *duration;
  return out;
}

// The cheaper intervals, when the intervals read from where they land would cost more than
// listing the whole file; the listing beside it is then asked to stop.
Task<std::optional<std::vector<ListingInterval>>> cheaper_when_costlier(EngineContext context,
                                                                        std::filesystem::path file,
                                                                        std::vector<ListingInterval> intervals,
                                                                        std::shared_ptr<StopChannel> stop) {
  auto running = run_timed_child(context.performance, PerformanceStage::inspect,
                                 landing_command(context.tools.ffprobe, file, intervals));
  auto ran = co_await std::move(running);
  if (!ran.ok() || !ran->exit.success()) co_return std::nullopt;
  const auto landed = landings_from_ffprobe(ran->stdout_bytes, intervals.size());
  if (!landed) co_return std::nullopt;
  auto cheaper = cheaper_intervals(intervals, landed->seconds, landed->duration_seconds);
  if (cheaper) stop->try_send(boost::system::error_code{});
  co_return cheaper;
}

}  // namespace

double picture_held_until(const MediaInfo& input, const CutTimeline& timeline) {
  const double picture_end = timeline.frames->end_seconds;
  if (!input.has_audio || !timeline.audio_end_seconds) return picture_end;
  return std::max(picture_end, *timeline.audio_end_seconds);
}

platform::ChildCommand cut_timeline_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                            bool with_frames, std::span<const ListingInterval> intervals,
                                            ListedStreams streams) {
  std::string entries =
      "format=start_time,duration,format_name:stream=index,codec_type,time_base,has_b_frames,sample_fmt,sample_rate,"
      "channels,channel_layout:stream_tags=DURATION";
  if (with_frames) entries += ":packet=codec_type,stream_index,pts,dts,duration,flags";
  // Where each packet lies in the file tells where each interval's run begins.
  if (with_frames && !intervals.empty()) entries += ",pos";
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error"};
  if (streams == ListedStreams::first_video) command.args.insert(command.args.end(), {"-select_streams", "v:0"});
  command.args.insert(command.args.end(), {"-show_entries", entries, "-of", "compact=p=1:nk=0"});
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
                                             bool with_frames, std::vector<ListingInterval> intervals,
                                             ListedStreams streams) {
  if (!with_frames) intervals.clear();
  auto command = cut_timeline_command(context.tools.ffprobe, file, with_frames, intervals, streams);
  return read_timeline(std::move(command), std::move(intervals), context.performance);
}

namespace {

// The landing probe runs to its end beside the listing (it reads a packet per interval), so
// only a listing that would cost more than the whole is ever stopped. Its verdict decides
// the answer, not which of the two ends first: a costlier listing that ended before the
// probe (on a busy machine) is listed again joined, so the answer is always the same.
Task<Result<CutTimeline>> list_around(EngineContext context, std::filesystem::path file,
                                      std::vector<ListingInterval> intervals, ListedStreams streams) {
  using namespace asio::experimental::awaitable_operators;
  auto stop = std::make_shared<StopChannel>(co_await asio::this_coro::executor, 1);
  auto listing = unless_stopped(probe_cut_timeline(context, file, true, intervals, streams), stop);
  auto landing = cheaper_when_costlier(context, file, intervals, stop);
  auto [listed, cheaper] = co_await (std::move(listing) && std::move(landing));
  if (!cheaper) co_return std::move(*listed);
  auto relisting = probe_cut_timeline(context, file, true, std::move(*cheaper), streams);
  co_return co_await std::move(relisting);
}

}  // namespace

Task<Result<CutTimeline>> probe_cut_timeline_around(const EngineContext& context, const std::filesystem::path& file,
                                                    std::span<const ClipRange> ranges, ListedStreams streams) {
  auto intervals = listing_intervals(ranges);
  if (!intervals) return probe_cut_timeline(context, file, true, {}, streams);
  return list_around(context, file, std::move(*intervals), streams);
}

Task<Result<CutTimeline>> whole_listing_unless_decided(EngineContext context, std::filesystem::path file,
                                                       std::vector<ClipRange> ranges, MediaInfo input,
                                                       Result<CutTimeline> listed, ListedStreams streams) {
  if (!listing_intervals(ranges)) co_return listed;
  if (listed.ok() && seeks_exactly(input) && listed->frames &&
      frame_grid_decides(ranges, *listed->frames, frame_seconds_of(input))) {
    co_return listed;
  }
  auto listing = probe_cut_timeline(context, file, true, {}, streams);
  co_return co_await std::move(listing);
}

}  // namespace zuvo
