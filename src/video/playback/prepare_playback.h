// Playback copies: a browser-friendly, fast-start MP4 of an edited H.264
// master. The picture is copied bit for bit; AAC audio is copied, lossless
// audio encoded once to AAC. The copy is a preview delivery, never an input
// for further audio edits.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/engine/engine_context.h"
#include "video/media/media_info.h"

namespace zuvo {

inline constexpr std::string_view kPlaybackVideoCodec = "h264";
// Phones, QuickTime and browsers play H.264 only as 8-bit 4:2:0; "yuvj420p" is its full-range form.
inline constexpr std::array<std::string_view, 2> kPlaybackPixelFormats = {"yuv420p", "yuvj420p"};
inline constexpr std::string_view kPlaybackAudioCodec = "aac";
inline constexpr std::string_view kPlaybackAudioBitRate = "192k";
inline constexpr std::string_view kPlaybackExtension = "mp4";
// A copy may differ from its input's duration by less than this.
inline constexpr double kPlaybackDurationToleranceSeconds = 0.1;
inline constexpr std::string_view kPlaybackValidation =
    "container/picture/timeline passed; editorial acceptance unchanged";

enum class PlaybackAudio { copy_aac, encode_lossless };

// 8-bit 4:2:0 H.264 with audio, and audio that is AAC or lossless; the refusals name the way out.
Result<PlaybackAudio> playback_audio_plan(const MediaInfo& input);

// FFmpeg's arguments after the program: the first video and audio streams,
// picture copied, audio copied or encoded, laid out for fast start.
std::vector<std::string> playback_ffmpeg_args(const std::filesystem::path& input, const std::filesystem::path& output,
                                              PlaybackAudio audio);

// The written copy against its input: AAC audio, the same video codec, size,
// display rotation and frame rate, and a duration less than 0.1 s apart; "playback output
// failed source/picture/timeline validation" over the first that is not.
Status check_playback_copy(const MediaInfo& input, const MediaInfo& copy);

// The result object (keys in byte order). Copies what it uses into the task it returns.
Task<Result<Json>> prepare_playback(const EngineContext& context, std::string_view input_path,
                                    std::string_view output_name);

}  // namespace zuvo
