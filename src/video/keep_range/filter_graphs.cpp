#include "video/keep_range/filter_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "video/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// Below this the chain halves the sample rate first, so atempo never needs a factor under 0.5.
constexpr double kSlowSpeedThreshold = 0.5;
constexpr double kMinTempoFactor = 0.5;
constexpr double kMaxTempoFactor = 2.0;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string video_segment(std::size_t index, const ClipRange& range, const std::string& rotation_suffix) {
  return "[0:v]trim=start=" + ffmpeg_seconds(range.start_seconds) + ":end=" + ffmpeg_seconds(range.end_seconds) +
         ",setpts=PTS-STARTPTS" + rotation_suffix + "[v" + std::to_string(index) + "]";
}

std::string four_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

}  // namespace

std::string input_rotation_filter(std::int16_t display_rotation_degrees) {
  switch (display_rotation_degrees) {
    case 90: return ",transpose=cclock";
    case -90: return ",transpose=clock";
    case 180:
    case -180: return ",hflip,vflip";
    default: return "";
  }
}

std::string baked_rotation_filter(std::optional<VideoRotation> rotation) {
  if (!rotation) return "";
  switch (*rotation) {
    case VideoRotation::clockwise90: return ",transpose=clock";
    case VideoRotation::counter_clockwise90: return ",transpose=cclock";
    case VideoRotation::rotate180: return ",hflip,vflip";
  }
  return "";
}

std::string audio_trim_filter(std::size_t index, double start_seconds, double end_seconds, double fade_seconds) {
  const double length = end_seconds - start_seconds;
  const double fade = std::min(fade_seconds, length / 2);
  std::string fades;
  if (fade > 0) {
    fades = ",afade=t=in:st=0:d=" + ffmpeg_seconds(fade) + ":curve=hsin,afade=t=out:st=" +
            ffmpeg_seconds(length - fade) + ":d=" + ffmpeg_seconds(fade) + ":curve=hsin";
  }
  return "[0:a]atrim=start=" + ffmpeg_seconds(start_seconds) + ":end=" + ffmpeg_seconds(end_seconds) +
         ",asetpts=PTS-STARTPTS" + fades + "[a" + std::to_string(index) + "]";
}

std::string keep_ranges_filter_graph(const std::vector<ClipRange>& ranges, bool input_has_audio,
                                     std::int16_t input_rotation_degrees, double fade_seconds) {
  const std::string rotation = input_rotation_filter(input_rotation_degrees);
  std::vector<std::string> parts;
  std::string labels;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    parts.push_back(video_segment(i, ranges[i], rotation));
    labels += "[v" + std::to_string(i) + "]";
    if (input_has_audio) {
      parts.push_back(audio_trim_filter(i, ranges[i].start_seconds, ranges[i].end_seconds, fade_seconds));
      labels += "[a" + std::to_string(i) + "]";
    }
  }
  const std::string count = std::to_string(ranges.size());
  parts.push_back(labels + "concat=n=" + count +
                  (input_has_audio ? ":v=1:a=1[outv][outa]" : ":v=1:a=0[outv]"));
  return join(parts, ";");
}

Result<std::string> joined_ranges_filter_graph(const std::vector<ClipRange>& ranges,
                                               const std::vector<double>& crossfade_seconds,
                                               std::int16_t input_rotation_degrees,
                                               std::optional<VideoRotation> baked_rotation) {
  if (ranges.empty() || crossfade_seconds.size() != ranges.size() - 1) return Error("wrong join count");
  for (std::size_t k = 0; k < crossfade_seconds.size(); ++k) {
    const double crossfade = crossfade_seconds[k];
    if (!std::isfinite(crossfade) || crossfade <= 0) return Error("crossfade duration must be positive");
    const double gap = ranges[k + 1].start_seconds - ranges[k].end_seconds;
    if (!(gap + kCrossfadeGapToleranceSeconds >= crossfade)) {
      return Error("an edit removes only " + four_decimals(gap) + "s, which is shorter than the requested " +
                   four_decimals(crossfade) + "s audio crossfade");
    }
  }
  const std::string rotation = input_rotation_filter(input_rotation_degrees) + baked_rotation_filter(baked_rotation);
  std::vector<std::string> parts;
  for (std::size_t j = 0; j < ranges.size(); ++j) {
    parts.push_back(video_segment(j, ranges[j], rotation));
    parts.push_back("[0:a]atrim=start=" + ffmpeg_seconds(ranges[j].start_seconds) +
                    ":end=" + ffmpeg_seconds(ranges[j].end_seconds) + ",asetpts=PTS-STARTPTS[a" + std::to_string(j) +
                    "]");
  }
  if (ranges.size() == 1) {
    parts.push_back("[v0]null[outv]");
    parts.push_back("[a0]anull[outa]");
    return join(parts, ";");
  }
  std::string labels;
  for (std::size_t j = 0; j < ranges.size(); ++j) labels += "[v" + std::to_string(j) + "]";
  parts.push_back(labels + "concat=n=" + std::to_string(ranges.size()) + ":v=1:a=0[outv]");
  // o=0 keeps the two sides from overlapping, so the audio stays as long as the video concat.
  std::string running = "a0";
  for (std::size_t j = 1; j < ranges.size(); ++j) {
    const std::string next = "ax" + std::to_string(j);
    parts.push_back("[" + running + "][a" + std::to_string(j) + "]acrossfade=d=" +
                    ffmpeg_seconds(crossfade_seconds[j - 1]) + ":o=0:c1=tri:c2=tri[" + next + "]");
    running = next;
  }
  parts.push_back("[" + running + "]anull[outa]");
  return join(parts, ";");
}

std::string atempo_chain(double speed) {
  std::vector<std::string> parts = {"asetpts=PTS-STARTPTS"};
  const bool slow = speed < kSlowSpeedThreshold;
  if (slow) {
    parts.emplace_back("aresample=48000");
    parts.emplace_back("asetrate=24000");
  }
  double remaining = speed;
  while (remaining > kMaxTempoFactor) {
    parts.emplace_back("atempo=2");
    remaining /= 2;
  }
  while (remaining < kMinTempoFactor) {
    parts.emplace_back("atempo=0.5");
    remaining *= 2;
  }
  parts.push_back("atempo=" + shortest_decimal(remaining));
  if (slow) parts.emplace_back("asetrate=48000");
  return join(parts, ",");
}

std::string speed_video_filter(double speed, double frames_per_second) {
  return "setpts=(PTS-STARTPTS)/" + shortest_decimal(speed) + ",fps=" + shortest_decimal(frames_per_second);
}

std::vector<double> applied_fade_seconds(const std::vector<ClipRange>& ranges, double speed,
                                         std::uint16_t fade_milliseconds) {
  std::vector<double> out;
  out.reserve(ranges.size());
  const double fade = fade_milliseconds / 1000.0;
  for (const auto& range : ranges) out.push_back(std::min(fade, (range.end_seconds - range.start_seconds) / 2) / speed);
  return out;
}

}  // namespace zuvo
