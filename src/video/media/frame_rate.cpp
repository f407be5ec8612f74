#include "video/media/frame_rate.h"

#include <cmath>
#include <string_view>

#include "base/float_word.h"
#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// The rate the text states, whatever it is.
Result<double> stated_frame_rate(const std::optional<std::string>& frame_rate) {
  if (!frame_rate) return Error("FFprobe omitted the video frame rate", ErrorKind::invalid_input);
  const std::string_view text = *frame_rate;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    const double numerator = ZUVO_TRY(parse_float_word(text.substr(0, slash)));
    const double denominator = ZUVO_TRY(parse_float_word(text.substr(slash + 1)));
    // Only the denominator is refused here: "0/1" passes as 0 and is left to the callers' range
    // checks.
    if (denominator == 0) return Error("video frame rate denominator is zero", ErrorKind::invalid_input);
    return numerator / denominator;
  }
  return parse_float_word(text);
}

}  // namespace

Result<double> parse_frame_rate(const std::optional<std::string>& frame_rate) {
  const double rate = ZUVO_TRY(stated_frame_rate(frame_rate));
  // The finite test is needed for NaN, which would pass both comparisons.
  if (!std::isfinite(rate) || rate < kMinFrameRate || rate > kMaxFrameRate) {
    return Error("video frame rate is outside the supported range: " + *frame_rate, ErrorKind::invalid_input);
  }
  return rate;
}

bool states_clock_rate(const MediaInfo& input) {
  const auto stated = stated_frame_rate(input.frame_rate);
  // Text that fails to parse counts as no clock, so its error still comes out of parse_frame_rate
  // later.
  return stated.ok() && std::isfinite(*stated) && *stated > kMaxFrameRate;
}

bool states_recording_of_stills(const MediaInfo& input) {
  const auto stated = stated_frame_rate(input.frame_rate);
  // 0/1 states no rate at all; a negative one is no rate either.
  return states_clock_rate(input) || (stated.ok() && *stated > 0 && *stated < kMinFrameRate);
}

Result<double> nominal_frame_rate(const MediaInfo& input) {
  // Must come before the range check, which would refuse a rate such as 1000/1.
  if (states_recording_of_stills(input)) return kStandInFrameRate;
  return parse_frame_rate(input.frame_rate);
}

Result<std::string> nominal_frame_rate_text(const MediaInfo& input) {
  if (states_recording_of_stills(input)) return shortest_decimal(kStandInFrameRate);
  // Called only for its errors; the text itself is returned, so 30000/1001 isn't rounded to a
  // decimal.
  ZUVO_TRY(parse_frame_rate(input.frame_rate));
  return *input.frame_rate;
}

double frame_seconds_of(const MediaInfo& input) {
  const auto rate = nominal_frame_rate(input);
  return 1 / (rate.ok() ? *rate : kMinFrameRate);
}

}  // namespace zuvo
