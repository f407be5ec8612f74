#include "video/broll/broll_audio.h"

#include "video/ffmpeg/mp4_audio_copy.h"
#include "video/keep_range/render_checks.h"
#include "video/keep_range/render_plan.h"

namespace zuvo {

BrollAudio broll_audio(const MediaInfo& a_roll, std::string_view output_name) {
  // Without sound there is nothing to encode; the render refuses such an A-roll after the lineage.
  if (!a_roll.has_audio || mp4_holds_audio_as_is(a_roll.audio_codec)) {
    return {{"-c:a", "copy"}, LineageOperation::copy, false};
  }
  const std::string_view codec = audio_codec_for_output(output_name);
  return {audio_encoder_args(codec), LineageOperation::edit, codec == "aac"};
}

}  // namespace zuvo
