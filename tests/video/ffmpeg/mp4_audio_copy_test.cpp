// What the installed FFmpeg copies into an MP4, against the engine's list of it.
#include "video/ffmpeg/mp4_audio_copy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "video/child_runs/timed_child.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

struct SoundSample {
  // FFprobe's name of the codec.
  std::string codec;
  std::string encoder;
  // A container FFmpeg writes that codec in.
  std::string extension;
};

// A fifth of a second of stereo sound in `sample`'s codec.
fs::path sound_in(const SoundSample& sample) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.2",
                                   "-ac", "2", "-c:a", sample.encoder};
  // FFmpeg's own DTS and TrueHD encoders are experimental.
  if (sample.codec == "dts" || sample.codec == "truehd") args.insert(args.end(), {"-strict", "-2"});
  return testing::cached_fixture({"mp4_audio_copy_" + sample.codec + "." + sample.extension, args});
}

std::string probed_codec(const fs::path& file) {
  platform::ChildCommand command;
  command.program = "ffprobe";
  command.args = {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of",
                  "default=noprint_wrappers=1:nokey=1",
                  file.string()};
  const auto ran = testing::run_blocking(command);
  EXPECT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);
  std::string codec = ran.stdout_bytes;
  while (!codec.empty() && (codec.back() == '\n' || codec.back() == '\r')) codec.pop_back();
  return codec;
}

// The sound copied into a new MP4 as FFmpeg would for a render, and the run's outcome.
platform::ChildOutput copied_into_mp4(const fs::path& sound, const fs::path& output) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-i", sound.string(), "-c:a", "copy",
                  "-movflags", "+faststart", "-y", output.string()};
  return testing::run_blocking(command);
}

TEST(Mp4AudioCopyTest, EveryListedCodecIsCopiedIntoAnMp4AndTheOthersAreRefused) {
  testing::TempWorkspace scratch;
  const std::vector<SoundSample> copied = {
      {"aac", "aac", "m4a"},      {"mp3", "libmp3lame", "mp3"},    {"mp2", "mp2", "mp2"},
      {"ac3", "ac3", "ac3"},      {"eac3", "eac3", "eac3"},        {"alac", "alac", "m4a"},
      {"opus", "libopus", "ogg"}, {"vorbis", "libvorbis", "ogg"}, {"dts", "dca", "mkv"},
  };
  for (const std::string_view listed : kMp4CopiedAudioCodecs) {
    EXPECT_TRUE(std::any_of(copied.begin(), copied.end(), [&](const SoundSample& s) { return s.codec == listed; }))
        << listed << " is listed without a sample that proves it";
  }
  // A camera's or recorder's PCM, FLAC and TrueHD.
  const std::vector<SoundSample> refused = {
      {"pcm_s16le", "pcm_s16le", "wav"}, {"pcm_s24le", "pcm_s24le", "wav"}, {"pcm_f32le", "pcm_f32le", "wav"},
      {"pcm_s16be", "pcm_s16be", "mov"}, {"flac", "flac", "flac"},           {"truehd", "truehd", "mkv"},
  };
  for (const auto& [samples, holds] : {std::pair{&copied, true}, std::pair{&refused, false}}) {
    for (const auto& sample : *samples) {
      SCOPED_TRACE(sample.codec);
      const fs::path sound = sound_in(sample);
      ASSERT_EQ(probed_codec(sound), sample.codec);
      EXPECT_EQ(mp4_holds_audio_as_is(sample.codec), holds);
      const auto ran = copied_into_mp4(sound, scratch.path(sample.codec + ".mp4"));
      EXPECT_EQ(ran.exit.success(), holds) << stderr_excerpt(ran.stderr_lines);
      // Read back as sound (FFprobe names MPEG audio in MP4 "mp3" whatever its layer).
      if (holds) {
        EXPECT_FALSE(testing::decoded_sound(scratch.path(sample.codec + ".mp4")).empty());
      }
    }
  }
  EXPECT_FALSE(mp4_holds_audio_as_is(std::nullopt));
}

}  // namespace
}  // namespace zuvo
