// The pure checks of the sound-effect mix: effect windows and file kinds, the
// output name's container and the written file against its source.
#include <gtest/gtest.h>

#include <limits>

#include "support/float_limits.h"
#include "video/audio_mix/effect_checks.h"
#include "video/audio_mix/mix_output.h"

namespace zuvo {
namespace {

using testing::kNan;
using testing::kInf;

// The limits themselves are allowed: 0 to 10 s at -60 dB fits a 10 s video, while an end at
// 10.0001 s or a gain of -60.01 dB does not. Empty and reversed windows are refused, as are NaN
// and infinity.
TEST(EffectWindowTest, InsideTheVideoWithGainWithinRange) {
  const double duration = 10;
  const struct {
    double start;
    double end;
    double gain;
    bool accepted;
  } cases[] = {
      {0, 10, -60, true},      {9.5, 10, 0, true},       {2, 3, -12.5, true},  {2, 10.0001, -6, false},
      {3, 3, -6, false},       {3, 2, -6, false},        {-0.001, 1, -6, false}, {1, 2, -60.01, false},
      {1, 2, 0.01, false},     {kNan, 2, -6, false},     {1, kInf, -6, false}, {1, 2, kNan, false},
  };
  for (const auto& c : cases) {
    const auto checked = check_effect_window({"fx.wav", c.start, c.end, c.gain}, duration);
    EXPECT_EQ(checked.ok(), c.accepted) << c.start << ".." << c.end << " at " << c.gain;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().single_line(),
                "audio effect needs a finite window inside the video and gain_db between -60 and 0");
    }
  }
}

// The last dot decides, so a.wav.txt is refused, and a dot in a directory's name does no harm. A
// name that is nothing but a dot and a kind, such as .mp3, has no extension.
TEST(EffectWindowTest, FileKindsByExtensionWithoutRegardToCase) {
  for (const char* name : {"a.mp3", "b.WAV", "c.m4a", "d.aac", "e.Flac", "dir.x/f.flac"}) {
    EXPECT_TRUE(is_effect_file_extension(name)) << name;
  }
  for (const char* name : {".mp3", "a.ogg", "wav", "a.wav.txt", "a."}) {
    EXPECT_FALSE(is_effect_file_extension(name)) << name;
  }
}

// The answer is in lower case whatever the name's case, so a caller can compare it with plain
// "mp4" and "mov".
TEST(MixOutputExtensionTest, Mp4OrMovInLowerCase) {
  EXPECT_EQ(mix_output_extension("mix.mp4").value(), "mp4");
  EXPECT_EQ(mix_output_extension("Mix.MOV").value(), "mov");
  for (const char* name : {"mix.m4a", ".mp4", "mp4", "mix.mp4.part", "mix."}) {
    const auto extension = mix_output_extension(name);
    ASSERT_FALSE(extension.ok()) << name;
    EXPECT_EQ(extension.error().single_line(), "output_name must end with .mp4 or .mov");
  }
}

// Sets the fields the check compares, so a test can spoil one at a time.
MediaInfo picture(double duration) {
  MediaInfo info;
  info.duration_seconds = duration;
  info.has_video = true;
  info.has_audio = true;
  info.width = U64(1080);
  info.height = U64(1920);
  info.display_rotation_degrees = I16(90);
  info.frame_rate = "30000/1001";
  return info;
}

TEST(MixOutputCheckTest, PictureAndTimelineMustMatchTheSource) {
  const MediaInfo source = picture(10);
  // The length may differ a little: 10.1 s against 10 s passes, while 10.15 s in the table below
  // does not.
  EXPECT_TRUE(check_mix_output(source, picture(10.1)).ok());
  EXPECT_TRUE(check_mix_output(source, picture(9.95)).ok());

  // The one message, over which check failed and by how much.
  const struct {
    const char* name;
    void (*change)(MediaInfo&);
    // What follows the fixed prefix. An absent height is written as unknown and a NaN length as no
    // duration. NaN needs care in the check, because a comparison such as "difference > limit" is
    // false for it.
    const char* mismatch;
  } mismatches[] = {
      {"longer", [](MediaInfo& m) { m.duration_seconds = 10.15; },
       "duration mismatch: expected 10 seconds, found 10.15 seconds"},
      {"no audio", [](MediaInfo& m) { m.has_audio = false; }, "no audio stream"},
      {"no video", [](MediaInfo& m) { m.has_video = false; }, "no video stream"},
      {"width", [](MediaInfo& m) { m.width = U64(1078); },
       "picture size mismatch: expected 1080x1920, found 1078x1920"},
      {"height absent", [](MediaInfo& m) { m.height.reset(); },
       "picture size mismatch: expected 1080x1920, found 1080xunknown"},
      {"rotation dropped", [](MediaInfo& m) { m.display_rotation_degrees = I16(0); },
       "display rotation mismatch: expected 90, found 0"},
      {"frame rate", [](MediaInfo& m) { m.frame_rate = "30/1"; },
       "frame rate mismatch: expected 30000/1001, found 30/1"},
      {"duration unknown", [](MediaInfo& m) { m.duration_seconds = kNan; },
       "duration mismatch: expected 10 seconds, found no duration"},
  };
  for (const auto& c : mismatches) {
    // Starts again from a matching output, so the message can come from nothing but this case's
    // change.
    MediaInfo output = picture(10);
    c.change(output);
    const auto checked = check_mix_output(source, output);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error().single_line(),
              std::string("audio-only mix failed picture/timeline validation: ") + c.mismatch);
  }
}

}  // namespace
}  // namespace zuvo
