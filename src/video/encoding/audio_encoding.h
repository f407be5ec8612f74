// The sound every render stores: AAC, or ALAC where the output is a QuickTime movie, at one
// bit rate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuvo {

inline constexpr std::string_view kRenderAudioBitRate = "160k";

// "alac" for a ".mov" name in any case, else "aac".
std::string_view audio_codec_for_output(std::string_view output_name);

// The audio codec ("aac" or "alac", as audio_codec_for_output names it) and the bit rate
// every render stores its sound with, also for ALAC.
std::vector<std::string> audio_encoder_args(std::string_view codec);

}  // namespace zuvo
