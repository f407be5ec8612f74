// The filter-graph texts of the keep-range render: trimmed segments joined by `concat`,
// with edge fades or crossfades for the audio, orientation baked into the pixels and
// optional retiming. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/args/video_rotation.h"

namespace zuvo {

inline constexpr double kCrossfadeGapToleranceSeconds = 0.000001;

// The suffix of every video segment for the input's display rotation, since FFmpeg runs
// with "-noautorotate": 90 ",transpose=cclock", -90 ",transpose=clock", ±180 ",hflip,vflip".
std::string input_rotation_filter(std::int16_t display_rotation_degrees);
// The suffix of a rotation the caller asks to bake: ",transpose=clock", ",transpose=cclock", ",hflip,vflip".
std::string baked_rotation_filter(std::optional<VideoRotation> rotation);

// One range's audio segment: "[0:a]atrim=...,asetpts=PTS-STARTPTS" + fades + "[a<index>]",
// each fade min(fade, length / 2) long.
std::string audio_trim_filter(std::size_t index, double start_seconds, double end_seconds, double fade_seconds);

// The edge-fade graph: video segments (and audio segments with fades), then one concat
// into [outv] (and [outa]).
std::string keep_ranges_filter_graph(const std::vector<ClipRange>& ranges, bool input_has_audio,
                                     std::int16_t input_rotation_degrees, double fade_seconds);

// The crossfade graph: unfaded segments, one video concat and a chain of `acrossfade`
// without overlap, one per join. Fails with "wrong join count", "crossfade duration must
// be positive" or when a join's gap is shorter than its crossfade.
Result<std::string> joined_ranges_filter_graph(const std::vector<ClipRange>& ranges,
                                               const std::vector<double>& crossfade_seconds,
                                               std::int16_t input_rotation_degrees,
                                               std::optional<VideoRotation> baked_rotation);

// Pitch-preserving tempo change: every `atempo` factor within 0.5..2, with a rate change
// pair below 0.5. 1.5 gives "asetpts=PTS-STARTPTS,atempo=1.5".
std::string atempo_chain(double speed);
// "setpts=(PTS-STARTPTS)/" + speed + ",fps=" + frames per second.
std::string speed_video_filter(double speed, double frames_per_second);

// The fade each kept range gets on the output clock: min(fade, length / 2) / speed.
std::vector<double> applied_fade_seconds(const std::vector<ClipRange>& ranges, double speed,
                                         std::uint16_t fade_milliseconds);

}  // namespace zuvo
