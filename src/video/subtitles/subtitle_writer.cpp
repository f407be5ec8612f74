/*
 * Renders caption cues as subtitle text in memory and writes no file. Times are rounded to whole
 * milliseconds first, and both the printed stamps and the test for an empty cue use the rounded
 * values, so what is checked is exactly what is printed.
 */
#include "video/subtitles/subtitle_writer.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace zuvo {
namespace {

// "&" first, so the entities of the other two are not escaped again.
std::string escape_subtitle_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::uint64_t subtitle_milliseconds(double seconds) {
  const double rounded = std::round(seconds * 1000.0);
  // The range tests come before the cast because converting a NaN or an out-of-range double to an
  // integer is undefined in C++.
  if (std::isnan(rounded) || rounded <= 0) return 0;
  // 2^64: the first value that no longer fits.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

std::string subtitle_timestamp(std::uint64_t milliseconds, SubtitleFormat format) {
  // 3725042 ms gives "01:02:05,042" for SubRip. Even the largest 64-bit value needs only 13 digits
  // for its hours, so the buffer has ample room.
  const char separator = format == SubtitleFormat::srt ? ',' : '.';
  char text[64];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%03llu",
                static_cast<unsigned long long>(milliseconds / 3600000),
                static_cast<unsigned long long>(milliseconds / 60000 % 60),
                static_cast<unsigned long long>(milliseconds / 1000 % 60), separator,
                static_cast<unsigned long long>(milliseconds % 1000));
  return text;
}

Result<std::string> write_subtitles(const std::vector<CaptionCue>& cues, SubtitleFormat format) {
  std::string out = format == SubtitleFormat::vtt ? "WEBVTT\n\n" : "";
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const std::size_t number = i + 1;
    const std::uint64_t start = subtitle_milliseconds(cues[i].start_seconds);
    const std::uint64_t end = subtitle_milliseconds(cues[i].end_seconds);
    // A cue from 1.0001 to 1.0004 s has a positive length, yet both ends round to 1000 ms and it
    // is refused.
    if (end <= start) return refusal("cue " + std::to_string(number) + " collapses at millisecond precision");
    out += std::to_string(number) + "\n" + subtitle_timestamp(start, format) + " --> " +
           subtitle_timestamp(end, format) + "\n" + escape_subtitle_text(cues[i].text) + "\n\n";
  }
  return out;
}

}  // namespace zuvo
