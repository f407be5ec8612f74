// The filter-graph texts of the keep-range render: the kept frames with orientation baked
// into the pixels, the engine's spliced audio, and optional retiming. Pure functions of
// their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/args/video_rotation.h"
#include "video/ffmpeg/rotation_filter.h"
#include "video/keep_range/range_reads.h"
#include "video/media/frame_grid.h"
#include "video/media/picture_pacing.h"

namespace zuvo {

inline constexpr double kCrossfadeGapToleranceSeconds = 0.000001;

// The suffix of a rotation the caller asks to bake: ",transpose=clock", ",transpose=cclock", ",hflip,vflip".
std::string baked_rotation_filter(std::optional<VideoRotation> rotation);

// The cut's graph: the kept frames of the input's first video stream, turned upright, into
// [outv], one input per read (inputs 0 up), their frames taken in time order; with audio,
// the spliced audio (the encoder's input after the reads, already cut, faded and joined by
// the engine) into [outa]. The graph's size grows with the ranges only inside two
// expressions per read, never in filters. `nominal_frame_seconds`: 1 / the stream's
// nominal rate. `clock_prefix` goes first in every read's chain: the restamp onto the clock
// the cut keeps its frames' times on (kept_picture_clock_prefix), or nothing.
std::string keep_ranges_filter_graph(std::span<const GridRange> ranges, const FrameGrid& grid,
                                     double nominal_frame_seconds, std::span<const RangeRead> reads, bool with_audio,
                                     std::int16_t input_rotation_degrees,
                                     std::optional<VideoRotation> baked_rotation, std::string_view clock_prefix = "");
// An audio context: the spliced audio, the encoder's only input, into [outa].
std::string audio_context_filter_graph();

// Joins that crossfade: one duration per join, each positive and finite and no longer than
// the gap the edit removes there ("wrong join count", "crossfade duration must be
// positive", "an edit removes only ...").
Status check_crossfade_joins(const std::vector<ClipRange>& ranges, const std::vector<double>& crossfade_seconds);

// The fade each kept range gets on the output clock: min(fade, length / 2) / speed.
std::vector<double> applied_fade_seconds(const std::vector<ClipRange>& ranges, double speed,
                                         std::uint16_t fade_milliseconds);

}  // namespace zuvo
