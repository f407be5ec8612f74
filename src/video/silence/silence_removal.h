// Silence removal: the source ranges kept around detected silences, and the
// report of the cut rendered from them.
#pragma once

#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/silence/silence_detection.h"

namespace zuvo {

struct KeepRangeRender;

inline constexpr double kMinSilencePaddingSeconds = 0;
inline constexpr double kMaxSilencePaddingSeconds = 2;
// Sound shorter than this between two removals, or at either end, goes with them.
inline constexpr double kMinKeptSoundSeconds = 0.02;

// 0 to 2 inclusive; NaN fails.
Status check_silence_padding(double padding_seconds);

// The ranges of [0, duration] outside the silences, each silence shrunk by
// `padding_seconds` on both sides. A silence too short to remove after the
// padding stays. When nothing qualifies the whole input is kept.
std::vector<ClipRange> kept_ranges_outside_silences(std::vector<SilenceInterval> silences, double padding_seconds,
                                                    double duration_seconds);

// The tool result of video_remove_silence, from the keep-range render.
OrderedJson remove_silence_result_json(const KeepRangeRender& render);

}  // namespace zuvo
