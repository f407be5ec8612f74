// How the B-roll's MP4 stores the A-roll's first sound stream.
#pragma once

#include <string>
#include <vector>

#include "video/media/media_info.h"
#include "video/sound_lineage/audio_lineage.h"

namespace zuvo {

struct BrollAudio {
  // "-c:a" and what follows it.
  std::vector<std::string> codec_args;
  // What the output's lineage records of its sound.
  LineageOperation operation = LineageOperation::copy;
  bool lossy = false;
};

// Copied bit for bit where MP4 holds the A-roll's codec as it is: a copy, no generation added.
// Otherwise (PCM, FLAC) encoded as a cut to MP4 encodes its sound, and recorded as that cut
// records it: a lossy edit. Decided before the output's name is checked, so not by that name.
BrollAudio broll_audio(const MediaInfo& a_roll);

}  // namespace zuvo
