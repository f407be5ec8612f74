// The one FFmpeg run of a sound-effect mix: video packets copied, the effects
// mixed under the source's audio, the result cut to the source's length.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo {

inline constexpr std::string_view kMixAudioBitRate = "160k";

struct MixCommandInputs {
  std::filesystem::path video;
  std::vector<std::filesystem::path> effects;
  std::string filter_graph;
  std::string audio_codec;
  double video_duration_seconds = 0;
  std::filesystem::path output;
};

// FFmpeg's arguments after the program.
std::vector<std::string> mix_ffmpeg_args(const MixCommandInputs& inputs);

}  // namespace zuvo
