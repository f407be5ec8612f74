/*
 * Maps a display rotation to the filter suffix that turns the picture upright; 270 is not folded
 * to -90 and gives nothing.
 */
#include "video/ffmpeg/rotation_filter.h"

namespace zuvo {

std::string input_rotation_filter(std::int16_t display_rotation_degrees) {
  switch (display_rotation_degrees) {
    case 90: return ",transpose=cclock";
    case -90: return ",transpose=clock";
    case 180:
    case -180: return ",hflip,vflip";
    default: return "";
  }
}

}  // namespace zuvo
