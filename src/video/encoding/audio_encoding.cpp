/*
 * Picks the stored sound's codec from the output name's ending and writes it with the shared bit
 * rate as FFmpeg arguments.
 */
#include "video/encoding/audio_encoding.h"

#include "base/text.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

std::string_view audio_codec_for_output(std::string_view output_name) {
  const auto extension = path_extension(output_name);
  // A name without an extension gets AAC.
  return extension && equals_ignore_ascii_case(*extension, "mov") ? "alac" : "aac";
}

std::vector<std::string> audio_encoder_args(std::string_view codec) {
  return {"-c:a", std::string(codec), "-b:a", std::string(kRenderAudioBitRate)};
}

}  // namespace zuvo
