#include "video/broll/broll_audio.h"

#include <string_view>

#include "video/encoding/audio_encoding.h"
#include "video/ffmpeg/mp4_audio_copy.h"

namespace zuvo {

namespace {

// A B-roll is always an MP4.
constexpr std::string_view kBrollAudioCodec = "aac";

}  // namespace

BrollAudio broll_audio(const MediaInfo& a_roll) {
  // Without sound there is nothing to encode; the render refuses such an A-roll after the lineage.
  if (!a_roll.has_audio || mp4_holds_audio_as_is(a_roll.audio_codec)) {
    return {{"-c:a", "copy"}, LineageOperation::copy, false};
  }
  return {audio_encoder_args(kBrollAudioCodec), LineageOperation::edit, true};
}

}  // namespace zuvo
