// The filter text that puts a sound's samples where their timestamps say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuvo {

// "aresample=[<rate>:]min_comp=0.001:min_hard_comp=0.001:first_pts=0": samples go where
// their timestamps put them, a gap filled with silence. FFmpeg fills or trims only past a
// threshold (0.1 s unless told), which would close a shorter gap and play everything after
// it early, and a count of samples would then end short of the time they cover. A
// millisecond stays above the rounding of millisecond time bases, so a stream whose
// timestamps merely round is passed through untouched.
std::string sound_placed_by_timestamps(std::optional<std::uint32_t> sample_rate = std::nullopt);

}  // namespace zuvo
