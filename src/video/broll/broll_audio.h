// How the B-roll's MP4 stores the A-roll's first sound stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "video/audio_review/audio_lineage.h"
#include "video/media_info.h"

namespace zuvo {

struct BrollAudio {
  // "-c:a" and what follows it.
  std::vector<std::string> codec_args;
  // What the output's lineage records of its sound.
  LineageOperation operation = LineageOperation::copy;
  bool lossy = false;
};

// Copied bit for bit where MP4 holds the A-roll's codec as it is: a copy, no generation added.
// Otherwise (PCM, FLAC) encoded as a cut encodes the sound of an output of that name, and
// recorded as that cut records it: an edit, lossy for AAC.
BrollAudio broll_audio(const MediaInfo& a_roll, std::string_view output_name);

}  // namespace zuvo
