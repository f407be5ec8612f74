/*
 * Builds one aresample text; without a sample rate the rate option and its colon are left out.
 */
#include "video/ffmpeg/sound_placement.h"

namespace zuvo {

std::string sound_placed_by_timestamps(std::optional<std::uint32_t> sample_rate) {
  const std::string rate = sample_rate ? std::to_string(*sample_rate) + ":" : "";
  return "aresample=" + rate + "min_comp=0.001:min_hard_comp=0.001:first_pts=0";
}

}  // namespace zuvo
