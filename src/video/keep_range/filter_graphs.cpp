/*
 * Writes the FFmpeg filter-graph strings for a cut, and checks or sizes the joins of its sound.
 * Each video read becomes one chain around frame_select_filter. A single chain runs straight to
 * [outv]; several are merged first, and the rotation filters then run once on the merged stream.
 * The join functions work on range times in seconds and share nothing with the graph text.
 */
#include "video/keep_range/filter_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/keep_range/frame_select_filter.h"

namespace zuvo {
namespace {

std::string four_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

}  // namespace

// Each text begins with a comma because it is appended to a chain that already ends in a filter.
// No rotation gives an empty string, which leaves that chain unchanged.
std::string baked_rotation_filter(std::optional<VideoRotation> rotation) {
  if (!rotation) return "";
  switch (*rotation) {
    case VideoRotation::clockwise90: return ",transpose=clock";
    case VideoRotation::counter_clockwise90: return ",transpose=cclock";
    case VideoRotation::rotate180: return ",hflip,vflip";
  }
  return "";
}

std::string keep_ranges_filter_graph(std::span<const GridRange> ranges, const FrameGrid& grid,
                                     double nominal_frame_seconds, std::span<const RangeRead> reads, bool with_audio,
                                     std::int16_t input_rotation_degrees,
                                     std::optional<VideoRotation> baked_rotation, std::string_view clock_prefix) {
  // The order matters: the caller's rotation acts on what the input's own rotation filter has
  // produced.
  const std::string upright = input_rotation_filter(input_rotation_degrees) + baked_rotation_filter(baked_rotation);
  std::string graph;
  if (reads.size() == 1) {
    graph = "[0:v]" + std::string(clock_prefix) + frame_select_filter(ranges, grid, reads[0], nominal_frame_seconds) + upright + "[outv]";
  } else {
    // `interleave` passes on the earliest waiting frame, so each read's frames follow the
    // read before it, with the times their chains gave them.
    std::string joined;
    for (std::size_t k = 0; k < reads.size(); ++k) {
      const std::string label = "[read" + std::to_string(k) + "]";
      graph += "[" + std::to_string(k) + ":v]" + std::string(clock_prefix) + frame_select_filter(ranges, grid, reads[k], nominal_frame_seconds) + label + ";";
      joined += label;
    }
    graph += joined + "interleave=nb_inputs=" + std::to_string(reads.size()) + upright + "[outv]";
  }
  // The reads take inputs 0 to size() - 1, so with two reads the sound is input 2.
  if (with_audio) graph += ";[" + std::to_string(reads.size()) + ":a]anull[outa]";
  return graph;
}

std::string audio_context_filter_graph() { return "[0:a]anull[outa]"; }

Status check_crossfade_joins(const std::vector<ClipRange>& ranges, const std::vector<double>& crossfade_seconds) {
  // The empty test must come first: size() is unsigned, so size() - 1 on no ranges would wrap
  // around.
  if (ranges.empty() || crossfade_seconds.size() != ranges.size() - 1) return Error("wrong join count");
  for (std::size_t k = 0; k < crossfade_seconds.size(); ++k) {
    const double crossfade = crossfade_seconds[k];
    if (!std::isfinite(crossfade) || crossfade <= 0) return Error("crossfade duration must be positive");
    const double gap = ranges[k + 1].start_seconds - ranges[k].end_seconds;
    // The tolerance lets a gap that equals the crossfade pass despite rounding. Ranges ending at
    // 2.0 and starting again at 2.25 leave 0.25, so a crossfade of 0.3 is refused. The negated
    // test also refuses a NaN gap.
    if (!(gap + kCrossfadeGapToleranceSeconds >= crossfade)) {
      return Error("an edit removes only " + four_decimals(gap) + "s, which is shorter than the requested " +
                   four_decimals(crossfade) + "s audio crossfade");
    }
  }
  return {};
}

std::vector<double> applied_fade_seconds(const std::vector<ClipRange>& ranges, double speed,
                                         std::uint16_t fade_milliseconds) {
  std::vector<double> out;
  out.reserve(ranges.size());
  const double fade = fade_milliseconds / 1000.0;
  // Half the length is the cap, so fades at both edges of a short range cannot overlap. A 10 ms
  // range with an 8 ms fade gets 5 ms, which is 2.5 ms at speed 2.
  for (const auto& range : ranges) out.push_back(std::min(fade, (range.end_seconds - range.start_seconds) / 2) / speed);
  return out;
}

}  // namespace zuvo
