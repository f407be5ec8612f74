#include "video/media/picture_pacing.h"

#include <cmath>
#include <vector>

#include "video/ffmpeg/input_seek.h"
#include "video/ffmpeg/retiming_filters.h"
#include "video/media/frame_rate.h"

namespace zuvo {
namespace {

// The clock a filter graph joins streams on (FFmpeg's AV_TIME_BASE), a microsecond a tick.
constexpr std::string_view kGraphClock = "AVTB";

// The stream's clock, or kFinePictureClock where one of its ticks is longer than a picture at
// `rate`: num/den > rate.den/rate.num.
TimeBase clock_at_rate(const TimeBase& stream, ExactFrameRate rate) {
  const bool coarser = static_cast<__int128>(stream.num) * rate.num > static_cast<__int128>(stream.den) * rate.den;
  return coarser ? kFinePictureClock : stream;
}

// The source's clock for its paced pictures; the graph's where FFprobe gave none.
std::string captions_clock(const MediaInfo& source, ExactFrameRate rate) {
  const auto stream = source.video_time_base ? parse_time_base(*source.video_time_base) : std::nullopt;
  return stream ? clock_at_rate(*stream, rate).fraction_text() : std::string(kGraphClock);
}

}  // namespace

std::optional<ExactFrameRate> exact_frame_rate(std::string_view text) {
  // Read as a time base is, both parts positive; a whole number stands over 1.
  const auto fraction =
      parse_time_base(text.find('/') == std::string_view::npos ? std::string(text) + "/1" : std::string(text));
  if (!fraction) return std::nullopt;
  return ExactFrameRate{fraction->num, fraction->den};
}

std::int64_t whole_pictures(double seconds, ExactFrameRate rate) {
  return std::llround(seconds * static_cast<double>(rate.num) / static_cast<double>(rate.den));
}

double pictures_seconds(std::int64_t pictures, ExactFrameRate rate) {
  return static_cast<double>(pictures) * static_cast<double>(rate.den) / static_cast<double>(rate.num);
}

bool last_picture_shown_to_file_end(std::string_view format_name) { return is_matroska_family(format_name); }

bool last_picture_shown_to_file_end(const MediaInfo& source) {
  return last_picture_shown_to_file_end(source.format_name.value_or(""));
}

Result<PicturePacing> output_pacing(const MediaInfo& source, PacedFor use) {
  PicturePacing pacing;
  pacing.rate = ZUVO_TRY(nominal_frame_rate_text(source));
  const auto rate = exact_frame_rate(pacing.rate);
  if (!rate) return Error("video frame rate is not a fraction: " + pacing.rate, ErrorKind::invalid_input);
  pacing.frame_rate = *rate;
  switch (use) {
    case PacedFor::captions:
      pacing.hold_last_picture = true;
      pacing.clock = captions_clock(source, *rate);
      break;
    case PacedFor::broll:
      pacing.hold_last_picture = last_picture_shown_to_file_end(source) || states_clock_rate(source);
      pacing.clock = std::string(kGraphClock);
      break;
    case PacedFor::speed_change:
      pacing.hold_last_picture = last_picture_shown_to_file_end(source);
      pacing.ends_at_picture_end = pacing.hold_last_picture || states_recording_of_stills(source);
      break;
    case PacedFor::transition_clip:
      pacing.clock = std::string(kGraphClock);
      break;
    case PacedFor::blended_transition_clip:
      pacing.one_picture_past_end = true;
      break;
  }
  return pacing;
}

PicturePacing canvas_pacing(std::uint32_t frames_per_second) {
  return PicturePacing{std::to_string(frames_per_second), {frames_per_second, 1}, true};
}

std::string picture_pacing_filters(const PicturePacing& pacing) {
  std::string filters;
  if (pacing.hold_last_picture) filters += ",tpad=stop=-1:stop_mode=clone";
  filters += ",fps=" + pacing.rate;
  return filters;
}

std::string speed_video_filter(double speed, const PicturePacing& pacing) {
  return speed_timestamps_filter(speed) + picture_pacing_filters(pacing);
}

std::string one_more_picture_filter() { return ",tpad=stop=1:stop_mode=clone"; }

std::string picture_past_end_filter(const PicturePacing& pacing) {
  return pacing.one_picture_past_end ? one_more_picture_filter() : "";
}

PicturePacing without_hold(PicturePacing pacing) {
  pacing.hold_last_picture = false;
  return pacing;
}

std::string picture_clock_filter(const PicturePacing& pacing) {
  return pacing.clock ? ",settb=" + *pacing.clock : "";
}

TimeBase kept_picture_clock(const TimeBase& stream, const MediaInfo& source) {
  const auto rate_text = nominal_frame_rate_text(source);
  const auto rate = rate_text.ok() ? exact_frame_rate(*rate_text) : std::nullopt;
  return rate ? clock_at_rate(stream, *rate) : stream;
}

std::string kept_picture_clock_prefix(const TimeBase& stream, const MediaInfo& source) {
  return clock_prefix(stream, kept_picture_clock(stream, source));
}

std::string clock_prefix(const TimeBase& stream, const TimeBase& clock) {
  return clock == stream ? "" : "settb=" + clock.fraction_text() + ",";
}

RangePicture range_picture_on_grid(const ClipRange& range, const FrameGrid& grid, double nominal_frame_seconds,
                                   std::optional<double> held_until) {
  const std::vector<ClipRange> ranges = {range};
  const auto& starts = grid.frame_starts_seconds;
  RangePicture picture;
  if (starts.empty()) return picture;
  const auto snapped = snap_to_frame_grid(ranges, grid, nominal_frame_seconds);
  // A range wholly past the last frame keeps no frame of its own: where the sound goes on
  // there, the last frame is still on screen.
  const auto kept_ranges = reach_past_picture(ranges, snapped.ok() ? *snapped : std::vector<GridRange>{}, grid,
                                              held_until.value_or(grid.end_seconds));
  if (kept_ranges.empty()) return picture;
  GridRange kept = kept_ranges.front();
  if (kept.first_frame == kept.end_frame) kept.first_frame = starts.size() - 1;
  picture.cut = kept.cut;
  if (shows_still_from_start(kept, grid)) {
    const std::size_t still = kept.first_frame;
    picture.still_start_seconds = starts[still];
    // Before the first frame there is nothing to tell it from.
    picture.still_fence_seconds = still > 0 ? fence_before_frame(grid, still) : starts[still];
  }
  const bool keeps_last_frame = kept.end_frame == starts.size();
  const bool ends_inside_a_frame = !keeps_last_frame && kept.cut.end_seconds < starts[kept.end_frame] - kFrameEdgeToleranceSeconds;
  const double last_shown_seconds = kept.cut.end_seconds - starts[kept.end_frame - 1];
  picture.held_to_end = keeps_last_frame || ends_inside_a_frame || is_still(last_shown_seconds, nominal_frame_seconds);
  return picture;
}

PicturePacing range_pacing(const PicturePacing& output, const RangePicture& picture) {
  PicturePacing pacing = output;
  pacing.hold_last_picture = picture.held_to_end;
  return pacing;
}

}  // namespace zuvo
