// Ranges between ranges: what a plan keeps around its removals, and the sound
// between silences.
#pragma once

#include <vector>

#include "video/args/time_range.h"
#include "video/silence/silence_detection.h"

namespace zuvo {

// Kept pieces shorter than this are dropped rather than rendered as a flash.
inline constexpr double kMinKeptPieceSeconds = 0.02;

// The pieces of [0, duration] around `removed` (sorted by start; overlaps allowed),
// each removal clamped into [0, duration]. No removal keeps the whole (0, duration).
// A duration that is not finite or is negative keeps nothing.
std::vector<ClipRange> complement_ranges(const std::vector<ClipRange>& removed, double duration_seconds);

// For each neighbouring pair of silences, the span from the first's end to the
// second's start when that span is not empty.
std::vector<ClipRange> gaps_between_ranges(const std::vector<SilenceInterval>& silences);

}  // namespace zuvo
