// The filter texts that play a stream faster or slower.
#pragma once

#include <cstdint>
#include <string>

namespace zuvo {

// Pitch-preserving tempo change: every `atempo` factor within 0.5..2, with a rate change
// pair below 0.5. 1.5 gives "asetpts=PTS-STARTPTS,atempo=1.5".
std::string atempo_chain(double speed);

// The sample rate atempo_chain(speed) leaves sound of `input_rate` at: 48 kHz where it
// changes the rate first, else the input's.
std::uint32_t atempo_chain_rate(double speed, std::uint32_t input_rate);

// ",apad=whole_len=<samples>": silence after a sound shorter than `samples`, none after a
// longer one. `atempo` ends up to a window short of its tempo's length, and a sound may end
// before the picture it goes with: padded, it lasts as long.
std::string sound_padded_to(std::int64_t samples);

// The same to `seconds`, for a sound whose rate the graph leaves to FFmpeg (a mix of sounds
// at several rates): FFmpeg counts the samples.
std::string sound_padded_to_seconds(double seconds);

// The pictures' times divided by `speed` from the stream's start: "setpts=(PTS-STARTPTS)/2".
std::string speed_timestamps_filter(double speed);

}  // namespace zuvo
