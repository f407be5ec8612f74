// Real media for the silence, sound-effect and playback tests, made with
// FFmpeg on first use and cached beside the shared media fixtures.
#pragma once

#include <filesystem>
#include <string>

namespace zuvo::testing {

// Where the known silences of `AudioMedia::known_silences` lie, in seconds.
inline constexpr double kFirstSilenceStart = 1.0;
inline constexpr double kFirstSilenceEnd = 2.5;
inline constexpr double kSecondSilenceStart = 3.5;
inline constexpr double kSecondSilenceEnd = 3.9;
inline constexpr double kKnownSilencesDuration = 4.9;
// Every effect file lasts exactly this long (the WAV to the sample).
inline constexpr double kEffectSeconds = 0.5;

enum class AudioMedia {
  // 320x240, 25 fps H.264 with 48 kHz PCM audio in .mov: tone 1 s, 1.5 s of
  // digital silence, tone 1 s, 0.4 s of silence, tone 1 s.
  known_silences,
  // 0.5 s of an 880 Hz tone in each accepted effect format.
  effect_mp3,
  effect_wav,
  effect_m4a,
  effect_aac,
  effect_flac,
  // 320x240, 25 fps, 2 s H.264 video with other audio codecs.
  h264_flac_mkv,
  h264_mp3_mp4,
  // 320x240, 25 fps, 2 s HEVC video with AAC audio.
  hevc_aac_mp4,
};

// The cached file; generated on first use. Throws when FFmpeg fails.
std::filesystem::path audio_fixture(AudioMedia kind);

// Copies a fixture into `folder` under `name` and returns the new path.
std::filesystem::path copy_audio_fixture(AudioMedia kind, const std::filesystem::path& folder,
                                         const std::string& name);

// The sound-effect mix graph needs FFmpeg 5.1 or later (amix "normalize",
// alimiter "latency"). Empty when the installed FFmpeg is new enough, else
// a message that says what was found.
std::string ffmpeg_mix_support_problem();

// FFmpeg's hash of one stream of `file` ("v:0", "a:0"), to compare packets bit for bit.
std::string stream_hash(const std::filesystem::path& file, const std::string& stream);

}  // namespace zuvo::testing
