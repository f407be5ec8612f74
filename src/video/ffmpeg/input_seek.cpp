/*
 * Recognises container families by their whole format name and shifts times to match a seek. The
 * same InputSeek must go to input_seek_args and seconds_after_seek, or the times and the input's
 * start disagree. A seek of 0 adds no arguments and returns the time unchecked.
 */
#include "video/ffmpeg/input_seek.h"

#include <stdexcept>

namespace zuvo {
namespace {

// FFmpeg's readers for the MP4 and QuickTime family and for Matroska and WebM name
// themselves so.
constexpr std::string_view kQuickTimeFamily = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr std::string_view kMatroskaFamily = "matroska,webm";

}  // namespace

bool is_matroska_family(std::string_view format_name) { return format_name == kMatroskaFamily; }

bool is_quicktime_family(std::string_view format_name) { return format_name == kQuickTimeFamily; }

std::vector<std::string> input_seek_args(InputSeek seek) {
  if (seek.whole_seconds == 0) return {};
  return {"-ss", std::to_string(seek.whole_seconds)};
}

std::string seconds_after_seek(std::string_view seconds_text, InputSeek seek) {
  if (seek.whole_seconds == 0) return std::string(seconds_text);
  const auto point = seconds_text.find('.');
  const std::string_view whole = seconds_text.substr(0, point);
  // Only the whole part is computed: "75.250000" after a seek of 70 becomes "5" plus ".250000". A
  // sign or an exponent before the point throws.
  std::uint64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') throw std::logic_error("not a plain decimal time: " + std::string(seconds_text));
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // A time equal to the seek passes and gives 0.
  if (whole.empty() || value < seek.whole_seconds) {
    throw std::logic_error("time before the seek: " + std::string(seconds_text));
  }
  std::string out = std::to_string(value - seek.whole_seconds);
  if (point != std::string_view::npos) out += seconds_text.substr(point);
  return out;
}

}  // namespace zuvo
