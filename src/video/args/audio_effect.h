// One sound effect placed on the timeline of the video a tool writes. Shared
// by the sound-effect mix and the caption render request.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

struct AudioEffect {
  std::string input_path;
  double start_seconds = 0;
  double end_seconds = 0;
  double gain_db = 0;

  static constexpr std::string_view record_name = "AudioEffect";
  // Also read from [input_path, start_seconds, end_seconds, gain_db].
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("input_path", &AudioEffect::input_path, "Workspace-relative MP3, WAV, M4A, AAC or FLAC file. Never a URL."),
        field("start_seconds", &AudioEffect::start_seconds,
              "Effect window on the final video timeline. Source audio starts at zero and is trimmed, not looped."),
        field("end_seconds", &AudioEffect::end_seconds, ""),
        field("gain_db", &AudioEffect::gain_db, "Gain in dB, between -60 and 0. Speech gain remains unchanged.")};
  }
};

}  // namespace zuvo
