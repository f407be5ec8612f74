// Which sound an MP4 takes as it is. FFmpeg 5.1's MP4 writer refuses a copied stream of any
// other codec: PCM of every sample format, ADPCM, WavPack and Speex have no MP4 tag
// ("codec not currently supported in container"), and FLAC and TrueHD are "experimental"
// there, written only under "-strict -2", which players need not read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo {

// FFprobe's codec names, each seen copied into an MP4 by FFmpeg 5.1. MP4 also tags a few
// codecs FFmpeg cannot write (MPEG-4 ALS, QCELP, EVRC): without a file to prove them they
// are left out, so their sound is encoded rather than risk a refused copy.
inline constexpr std::array<std::string_view, 9> kMp4CopiedAudioCodecs = {"aac",  "mp3",  "mp2",    "ac3", "eac3",
                                                                         "alac", "opus", "vorbis", "dts"};

// Whether a stream of `codec` is copied into an MP4 as it is; an unknown codec is not.
bool mp4_holds_audio_as_is(const std::optional<std::string>& codec);

}  // namespace zuvo
