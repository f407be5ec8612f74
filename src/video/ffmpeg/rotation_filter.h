// Renders run FFmpeg with "-noautorotate", so a graph turns each input upright itself.
#pragma once

#include <cstdint>
#include <string>

namespace zuvo {

// The suffix of every video segment for the input's display rotation: 90 ",transpose=cclock",
// -90 ",transpose=clock", ±180 ",hflip,vflip", anything else nothing.
std::string input_rotation_filter(std::int16_t display_rotation_degrees);

}  // namespace zuvo
