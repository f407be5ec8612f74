#include "video/audio_mix/mix_command.h"

#include "video/audio_mix/effects_mix_graph.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/log_level.h"

namespace zuvo {

std::vector<std::string> mix_ffmpeg_args(const MixCommandInputs& inputs) {
  // "-y" only ever meets the partial file this call created for its output.
  // "-noautorotate" keeps the display matrix as metadata: the picture is copied, not turned.
  std::vector<std::string> args = {"-hide_banner", "-nostdin"};
  append_ffmpeg_log_level(args, FfmpegLogLevel::info);
  args.insert(args.end(), {"-y", "-noautorotate", "-i", inputs.video.string()});
  for (const auto& effect : inputs.effects) args.insert(args.end(), {"-i", effect.string()});
  args.insert(args.end(), {"-filter_complex", inputs.filter_graph, "-map", "0:v:0", "-map",
                           std::string(kMixedAudioLabel), "-c:v", "copy", "-c:a", inputs.audio_codec, "-b:a",
                           std::string(kMixAudioBitRate), "-movflags", "+faststart", "-t",
                           ffmpeg_seconds(inputs.video_duration_seconds), inputs.output.string()});
  return args;
}

}  // namespace zuvo
