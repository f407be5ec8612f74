/*
 * Looks the codec up by exact, case-sensitive name in the list of copied codecs.
 */
#include "video/ffmpeg/mp4_audio_copy.h"

#include <algorithm>

namespace zuvo {

bool mp4_holds_audio_as_is(const std::optional<std::string>& codec) {
  return codec && std::find(kMp4CopiedAudioCodecs.begin(), kMp4CopiedAudioCodecs.end(), *codec) !=
                      kMp4CopiedAudioCodecs.end();
}

}  // namespace zuvo
