// Arguments of the sound-effect mix tool. `audio_effects` has no default: the
// key must be present, and an empty list is the operation's to refuse.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/audio_effect.h"

namespace zuvo {

struct MixAudioArgs {
  std::string input_path;
  std::vector<AudioEffect> audio_effects;
  std::string output_name;

  static constexpr std::string_view record_name = "MixAudioArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("input_path", &MixAudioArgs::input_path,
              "Existing video; its encoded picture and orientation metadata are copied unchanged."),
        field("audio_effects", &MixAudioArgs::audio_effects,
              "Prompt-requested effects mixed under existing speech, never implicit looping."),
        field("output_name", &MixAudioArgs::output_name,
              "New MP4 or MOV under artifacts; source and existing files are never overwritten.")};
  }
};

}  // namespace zuvo
