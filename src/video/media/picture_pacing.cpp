#include "video/media/picture_pacing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "video/ffmpeg/ffmpeg_numbers.h"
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

constexpr std::int64_t kMicrosPerSecond = 1000000;

// The nearest whole number of pictures in `seconds`, as a trim on a clock of one tick a
// picture reads its six-decimal end: whole microseconds rounded to the nearest tick.
std::int64_t nearest_pictures(double seconds, ExactFrameRate rate) {
  const auto micros = static_cast<__int128>(std::llround(seconds * kMicrosPerSecond));
  const __int128 scaled = micros * rate.num;
  const __int128 per_picture = static_cast<__int128>(rate.den) * kMicrosPerSecond;
  return static_cast<std::int64_t>((2 * scaled + per_picture) / (2 * per_picture));
}

// A whole source's pictures to an output of `seconds`: to a length its header states, every
// picture starting before it, as the output's "-t" keeps them; to one measured from what the
// file holds (bound_by_content), the nearest whole number, so the picture ends within half a
// picture of the sound that ends it.
std::int64_t whole_source_pictures(const MediaInfo& source, double seconds, ExactFrameRate rate) {
  if (source.stated_duration_seconds) return nearest_pictures(seconds, rate);
  return pictures_starting_before(seconds, rate);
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

double held_picture_end(double stated_end_seconds, const LastPicture& last, std::optional<double> sound_end_seconds) {
  double runs_to = last.own_end_seconds;
  if (sound_end_seconds) {
    runs_to = std::max(runs_to, *sound_end_seconds);
  } else {
    runs_to = std::max(runs_to, last.start_seconds + std::max(kLongestSoundlessHoldSeconds, last.start_seconds));
  }
  return stated_end_seconds <= runs_to + kStatedEndSlackSeconds ? stated_end_seconds : runs_to;
}

std::optional<double> PicturePacing::end_seconds() const {
  if (!pictures) return std::nullopt;
  return pictures_seconds(*pictures, frame_rate);
}

std::int64_t pictures_starting_before(double seconds, ExactFrameRate rate) {
  // As FFmpeg reads the six-decimal time: whole microseconds, against each picture's exact time.
  const auto micros = static_cast<__int128>(std::llround(seconds * kMicrosPerSecond));
  if (micros <= 0) return 0;
  const __int128 scaled = micros * rate.num;
  const __int128 per_picture = static_cast<__int128>(rate.den) * kMicrosPerSecond;
  return static_cast<std::int64_t>((scaled + per_picture - 1) / per_picture);
}

Result<PicturePacing> output_pacing(const MediaInfo& source, PacedFor use, double span_seconds) {
  PicturePacing pacing;
  pacing.rate = ZUVO_TRY(nominal_frame_rate_text(source));
  const auto rate = exact_frame_rate(pacing.rate);
  if (!rate) return Error("video frame rate is not a fraction: " + pacing.rate, ErrorKind::invalid_input);
  pacing.frame_rate = *rate;
  switch (use) {
    case PacedFor::whole_source_on_its_clock:
      pacing.hold_last_picture = true;
      pacing.clock = captions_clock(source, *rate);
      pacing.pictures = whole_source_pictures(source, span_seconds, *rate);
      break;
    case PacedFor::whole_source_in_graph:
      pacing.hold_last_picture = last_picture_shown_to_file_end(source) || states_clock_rate(source);
      pacing.clock = std::string(kGraphClock);
      pacing.pictures = whole_source_pictures(source, span_seconds, *rate);
      break;
    case PacedFor::retimed_cut:
      pacing.hold_last_picture = true;
      pacing.pictures = nearest_pictures(span_seconds, *rate);
      break;
    case PacedFor::joined_range:
      pacing.clock = std::string(kGraphClock);
      pacing.pictures = nearest_pictures(span_seconds, *rate);
      break;
    case PacedFor::blended_range:
      pacing.one_picture_past_end = true;
      pacing.pictures = nearest_pictures(span_seconds, *rate);
      break;
  }
  return pacing;
}

PicturePacing canvas_pacing(std::uint32_t frames_per_second, double span_seconds) {
  PicturePacing pacing{std::to_string(frames_per_second), {frames_per_second, 1}, true};
  pacing.pictures = pictures_starting_before(span_seconds, pacing.frame_rate);
  return pacing;
}

std::string picture_pacing_filters(const PicturePacing& pacing) {
  std::string filters;
  if (pacing.hold_last_picture) filters += ",tpad=stop=-1:stop_mode=clone";
  filters += ",fps=" + pacing.rate;
  // On the `fps`'s clock of one tick a picture FFmpeg reads the six decimals back as that
  // very picture.
  if (const auto end = pacing.end_seconds()) filters += ",trim=end=" + ffmpeg_seconds(*end);
  return filters;
}

std::string speed_video_filter(double speed, const PicturePacing& pacing) {
  return speed_timestamps_filter(speed) + picture_pacing_filters(pacing);
}

PacingAroundSpeed around_speed_change(const PicturePacing& pacing) {
  PacingAroundSpeed around{pacing, pacing};
  around.held.pictures = std::nullopt;
  around.retimed.hold_last_picture = false;
  return around;
}

std::string one_more_picture_filter() { return ",tpad=stop=1:stop_mode=clone"; }

std::string picture_past_end_filter(const PicturePacing& pacing) {
  return pacing.one_picture_past_end ? one_more_picture_filter() : "";
}

PicturePacing without_hold(PicturePacing pacing) {
  pacing.hold_last_picture = false;
  pacing.pictures = std::nullopt;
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

PicturePacing range_pacing(const PicturePacing& output, const RangePicture& picture, double frames_seconds,
                           std::int64_t pictures) {
  PicturePacing pacing = output;
  // `fps` fills up to where the trimmed stream ends: where the next frame starts.
  pacing.hold_last_picture = picture.held_to_end || nearest_pictures(frames_seconds, output.frame_rate) < pictures;
  pacing.pictures = pictures;
  return pacing;
}

std::optional<double> held_still_copy_seconds(double picture_end_seconds, double last_shown_seconds,
                                              double nominal_frame_seconds) {
  if (!is_still(picture_end_seconds - last_shown_seconds, nominal_frame_seconds)) return std::nullopt;
  return picture_end_seconds - nominal_frame_seconds;
}

}  // namespace zuvo
