// The filter texts that play a stream faster or slower.
#pragma once

#include <string>

namespace zuvo {

// Pitch-preserving tempo change: every `atempo` factor within 0.5..2, with a rate change
// pair below 0.5. 1.5 gives "asetpts=PTS-STARTPTS,atempo=1.5".
std::string atempo_chain(double speed);

// The pictures' times divided by `speed` from the stream's start: "setpts=(PTS-STARTPTS)/2".
std::string speed_timestamps_filter(double speed);

}  // namespace zuvo
