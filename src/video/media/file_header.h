// What a JPEG, PNG or WAV file says of itself in its header: enough to know that a frame or
// a sample came out as what it should be, without a child process per file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/media/media_info.h"

namespace zuvo {

// The image in `bytes` (its first bytes suffice): a MediaInfo with a video stream, its
// width and height, and "mjpeg" or "png" as its codec, named `display`. Anything else is
// "<display> is not a JPEG or PNG image", of kind `unreadable_media`.
Result<MediaInfo> image_info_from_header(std::string display, std::string_view bytes);

// The same for a file, reading its first 64 KiB.
Result<MediaInfo> read_image_header(std::string display, const std::filesystem::path& file);

// The PCM sound in a RIFF WAVE file's header (its "fmt " chunk): a MediaInfo with an audio
// stream, its channels, sample rate and "pcm_s<bits>le" (or "pcm_u8") as its codec, named
// `display`. Anything else is "<display> is not a PCM WAV file", of kind `unreadable_media`.
Result<MediaInfo> wav_info_from_header(std::string display, std::string_view bytes);
Result<MediaInfo> read_wav_header(std::string display, const std::filesystem::path& file);

}  // namespace zuvo
